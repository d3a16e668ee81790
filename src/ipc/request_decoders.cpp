/*
 * Turns the JSON arguments of commands into typed records. The constexpr tables pair keys with
 * member pointers, and a deserialize function hands its table to decode_record, which walks the
 * value and builds the failure texts. The count in a table's type has to equal its number of rows:
 * extra rows do not compile, while missing ones leave zeroed entries whose decode_into is null.
 * Bean, roaster and statement records also get a ValueDecoder specialization, so they can be
 * decoded as members or list elements. The tables are constant, so calls do not depend on each
 * other.
 */
#include "ipc/request_decoders.h"

#include "ipc/record_decoder.h"

namespace brimvale {
namespace {

// Each table lists the record's keys in declaration order, which is also
// the position of each field in the array form.

constexpr RecordTable<ConnectRequest, 8> kConnectRequest{
    "ConnectRequest",
    {field<&ConnectRequest::portName>("portName"), field<&ConnectRequest::baudRate>("baudRate"),
     field<&ConnectRequest::protocol>("protocol"), field<&ConnectRequest::ipAddress>("ipAddress"),
     field<&ConnectRequest::connectionType>("connectionType"), field<&ConnectRequest::registerMap>("registerMap"),
     field<&ConnectRequest::port>("port"), field<&ConnectRequest::pollIntervalMs>("pollIntervalMs")}};

// The array form needs all three positions even though port is optional: two elements give
// "invalid length 2, expected struct ProbeRequest with 3 elements", while null in third place
// leaves port empty.
constexpr RecordTable<ProbeRequest, 3> kProbeRequest{
    "ProbeRequest",
    {field<&ProbeRequest::ip>("ip"), field<&ProbeRequest::protocol>("protocol"),
     field<&ProbeRequest::port>("port")}};

// Both fields are required, and missing ones are reported in row order: an empty object gives
// "missing field `dbNumber`" and start is not mentioned.
constexpr RecordTable<ReadDbRequest, 2> kReadDbRequest{
    "ReadDbRequest", {field<&ReadDbRequest::dbNumber>("dbNumber"), field<&ReadDbRequest::start>("start")}};

// The value row decodes as int16_t because its type comes from the member pointer. Changing the
// member's type in the record changes the decoding without touching this row.
constexpr RecordTable<WriteDbRequest, 3> kWriteDbRequest{
    "WriteDbRequest",
    {field<&WriteDbRequest::dbNumber>("dbNumber"), field<&WriteDbRequest::start>("start"),
     field<&WriteDbRequest::value>("value")}};

// Same keys and order as kWriteDbRequest, but value is a float. Keys cannot tell the two records
// apart, so the caller's choice of reader decides the type.
constexpr RecordTable<WriteDbRealRequest, 3> kWriteDbRealRequest{
    "WriteDbRealRequest",
    {field<&WriteDbRealRequest::dbNumber>("dbNumber"), field<&WriteDbRealRequest::start>("start"),
     field<&WriteDbRealRequest::value>("value")}};

// When several fields are bad, the form decides which one is reported. An object is visited by
// ascending key, so bitOffset is tried first; an array is visited by row, so dbNumber is.
constexpr RecordTable<WriteDbBoolRequest, 4> kWriteDbBoolRequest{
    "WriteDbBoolRequest",
    {field<&WriteDbBoolRequest::dbNumber>("dbNumber"), field<&WriteDbBoolRequest::byteOffset>("byteOffset"),
     field<&WriteDbBoolRequest::bitOffset>("bitOffset"), field<&WriteDbBoolRequest::value>("value")}};

// An object may omit unitId, which then stays nullopt; the array form has to write it, as in [7,
// true, null].
constexpr RecordTable<WriteCoilRequest, 3> kWriteCoilRequest{
    "WriteCoilRequest",
    {field<&WriteCoilRequest::address>("address"), field<&WriteCoilRequest::value>("value"),
     field<&WriteCoilRequest::unitId>("unitId")}};

constexpr RecordTable<WriteRegisterRequest, 3> kWriteRegisterRequest{
    "WriteRegisterRequest",
    {field<&WriteRegisterRequest::address>("address"), field<&WriteRegisterRequest::value>("value"),
     field<&WriteRegisterRequest::unitId>("unitId")}};

// The required rows are protocol, startAddress and endAddress, at positions 0, 6 and 7. An array
// must carry null for unused optionals between them, and an object holding only protocol fails on
// startAddress.
constexpr RecordTable<ScanRequest, 9> kScanRequest{
    "ScanRequest",
    {field<&ScanRequest::protocol>("protocol"), field<&ScanRequest::unitId>("unitId"),
     field<&ScanRequest::functionCode>("functionCode"), field<&ScanRequest::area>("area"),
     field<&ScanRequest::dbNumber>("dbNumber"), field<&ScanRequest::dataType>("dataType"),
     field<&ScanRequest::startAddress>("startAddress"), field<&ScanRequest::endAddress>("endAddress"),
     field<&ScanRequest::scanIntervalMs>("scanIntervalMs")}};

// speed is required since its member is a plain double. The 1.0 initializer in the record is not a
// fallback: an object with only path fails with "missing field `speed`".
constexpr RecordTable<ReplayStartRequest, 2> kReplayStartRequest{
    "ReplayStartRequest", {field<&ReplayStartRequest::path>("path"), field<&ReplayStartRequest::speed>("speed")}};

// params is a plain vector and therefore required; leaving it out is a failure, not an empty list.
constexpr RecordTable<QueryRequest, 2> kQueryRequest{
    "QueryRequest", {field<&QueryRequest::sql>("sql"), field<&QueryRequest::params>("params")}};

// Serves both a lone statement and, through ValueDecoder below, the elements of a list, so a
// change to these rows affects both.
constexpr RecordTable<ExecuteRequest, 2> kExecuteRequest{
    "ExecuteRequest", {field<&ExecuteRequest::sql>("sql"), field<&ExecuteRequest::params>("params")}};

// Required rows are beanId, roasterId, chargeTemp and chargeWeight. The member is called operator_
// because operator is a C++ keyword; matching uses only the key string, which keeps the plain
// word.
constexpr RecordTable<StartSessionRequest, 10> kStartSessionRequest{
    "StartSessionRequest",
    {field<&StartSessionRequest::beanId>("beanId"), field<&StartSessionRequest::profileId>("profileId"),
     field<&StartSessionRequest::productId>("productId"), field<&StartSessionRequest::roasterId>("roasterId"),
     field<&StartSessionRequest::chargeTemp>("chargeTemp"), field<&StartSessionRequest::chargeWeight>("chargeWeight"),
     field<&StartSessionRequest::notes>("notes"), field<&StartSessionRequest::name>("name"),
     field<&StartSessionRequest::operator_>("operator"), field<&StartSessionRequest::productName>("productName")}};

// Only sessionId is required, so {"sessionId": "s1"} decodes with the other nineteen members
// nullopt. The array form needs exactly twenty elements, and a row inserted in the middle shifts
// the meaning of the later positions.
constexpr RecordTable<StopSessionRequest, 20> kStopSessionRequest{
    "StopSessionRequest",
    {field<&StopSessionRequest::sessionId>("sessionId"),
     field<&StopSessionRequest::name>("name"),
     field<&StopSessionRequest::dropTemp>("dropTemp"),
     field<&StopSessionRequest::dropWeight>("dropWeight"),
     field<&StopSessionRequest::roastLevel>("roastLevel"),
     field<&StopSessionRequest::notes>("notes"),
     field<&StopSessionRequest::rating>("rating"),
     field<&StopSessionRequest::roastingTime>("roastingTime"),
     field<&StopSessionRequest::developmentTime>("developmentTime"),
     field<&StopSessionRequest::developmentRatio>("developmentRatio"),
     field<&StopSessionRequest::weightLoss>("weightLoss"),
     field<&StopSessionRequest::weightLossAmount>("weightLossAmount"),
     field<&StopSessionRequest::dryEndTime>("dryEndTime"),
     field<&StopSessionRequest::dryEndTemp>("dryEndTemp"),
     field<&StopSessionRequest::firstCrackTime>("firstCrackTime"),
     field<&StopSessionRequest::firstCrackTemp>("firstCrackTemp"),
     field<&StopSessionRequest::secondCrackTime>("secondCrackTime"),
     field<&StopSessionRequest::ambientTemp>("ambientTemp"),
     field<&StopSessionRequest::ambientHumidity>("ambientHumidity"),
     field<&StopSessionRequest::chargeTemp>("chargeTemp")}};

// auto is a C++ keyword, hence the member auto_. The JSON must say "auto"; a key "auto_" would be
// skipped as undeclared.
constexpr RecordTable<MarkEventRequest, 7> kMarkEventRequest{
    "MarkEventRequest",
    {field<&MarkEventRequest::sessionId>("sessionId"), field<&MarkEventRequest::event>("event"),
     field<&MarkEventRequest::timestamp>("timestamp"), field<&MarkEventRequest::temperature>("temperature"),
     field<&MarkEventRequest::bt>("bt"), field<&MarkEventRequest::et>("et"),
     field<&MarkEventRequest::auto_>("auto")}};

// With one row the length text uses the singular: [] gives "invalid length 0, expected struct
// ImportArtisanRequest with 1 element".
constexpr RecordTable<ImportArtisanRequest, 1> kImportArtisanRequest{
    "ImportArtisanRequest", {field<&ImportArtisanRequest::path>("path")}};

constexpr RecordTable<ExportAlogRequest, 2> kExportAlogRequest{
    "ExportAlogRequest", {field<&ExportAlogRequest::payload>("payload"), field<&ExportAlogRequest::path>("path")}};

constexpr RecordTable<ExportCsvRequest, 2> kExportCsvRequest{
    "ExportCsvRequest", {field<&ExportCsvRequest::sessionId>("sessionId"), field<&ExportCsvRequest::path>("path")}};

constexpr RecordTable<BeanInput, 5> kBeanInput{
    "BeanInput",
    {field<&BeanInput::origin>("origin"), field<&BeanInput::process>("process"),
     field<&BeanInput::variety>("variety"), field<&BeanInput::moisture>("moisture"),
     field<&BeanInput::density>("density")}};

constexpr RecordTable<RoasterInput, 4> kRoasterInput{
    "RoasterInput",
    {field<&RoasterInput::manufacturer>("manufacturer"), field<&RoasterInput::model>("model"),
     field<&RoasterInput::capacity>("capacity"), field<&RoasterInput::heatSource>("heatSource")}};

}  // namespace

// Records inside other values (the list under `statements`, `bean`,
// `roaster`) are decoded by their own tables, in whichever form they come,
// and their failures pass up unchanged.
template <>
struct ValueDecoder<ExecuteRequest> {
  static Decoded<ExecuteRequest> decode(const nlohmann::json& j) { return decode_record(j, kExecuteRequest); }
};

// These specializations sit outside the unnamed namespace because a template can only be
// specialized in a namespace that encloses it. They have to come before kAiRecommendRequest, whose
// bean and roaster rows instantiate decode_member and with it these decoders.
template <>
struct ValueDecoder<BeanInput> {
  static Decoded<BeanInput> decode(const nlohmann::json& j) { return decode_record(j, kBeanInput); }
};

template <>
struct ValueDecoder<RoasterInput> {
  static Decoded<RoasterInput> decode(const nlohmann::json& j) { return decode_record(j, kRoasterInput); }
};

namespace {

// Nested failures carry no path: a bean without origin gives just "missing field `origin`". In
// object form the keys are tried in the order bean, chargeWeight, roaster, targetLevel.
constexpr RecordTable<AiRecommendRequest, 4> kAiRecommendRequest{
    "AiRecommendRequest",
    {field<&AiRecommendRequest::bean>("bean"), field<&AiRecommendRequest::roaster>("roaster"),
     field<&AiRecommendRequest::targetLevel>("targetLevel"),
     field<&AiRecommendRequest::chargeWeight>("chargeWeight")}};

}  // namespace

// The record type and row count are deduced from the table, so callers get an ordinary function
// and no template arguments.
Decoded<ConnectRequest> deserialize_connect_request(const nlohmann::json& j) {
  return decode_record(j, kConnectRequest);
}
Decoded<ProbeRequest> deserialize_probe_request(const nlohmann::json& j) { return decode_record(j, kProbeRequest); }
Decoded<ReadDbRequest> deserialize_read_db_request(const nlohmann::json& j) {
  return decode_record(j, kReadDbRequest);
}
Decoded<WriteDbRequest> deserialize_write_db_request(const nlohmann::json& j) {
  return decode_record(j, kWriteDbRequest);
}
Decoded<WriteDbRealRequest> deserialize_write_db_real_request(const nlohmann::json& j) {
  return decode_record(j, kWriteDbRealRequest);
}
Decoded<WriteDbBoolRequest> deserialize_write_db_bool_request(const nlohmann::json& j) {
  return decode_record(j, kWriteDbBoolRequest);
}
Decoded<WriteCoilRequest> deserialize_write_coil_request(const nlohmann::json& j) {
  return decode_record(j, kWriteCoilRequest);
}
Decoded<WriteRegisterRequest> deserialize_write_register_request(const nlohmann::json& j) {
  return decode_record(j, kWriteRegisterRequest);
}
Decoded<ScanRequest> deserialize_scan_request(const nlohmann::json& j) { return decode_record(j, kScanRequest); }
Decoded<ReplayStartRequest> deserialize_replay_start_request(const nlohmann::json& j) {
  return decode_record(j, kReplayStartRequest);
}

Decoded<QueryRequest> deserialize_query_request(const nlohmann::json& j) { return decode_record(j, kQueryRequest); }
Decoded<ExecuteRequest> deserialize_execute_request(const nlohmann::json& j) {
  return decode_record(j, kExecuteRequest);
}
// A list is not a record and has no table. The vector decoder reaches the elements through
// ValueDecoder<ExecuteRequest>, which leads back to kExecuteRequest.
Decoded<std::vector<ExecuteRequest>> deserialize_execute_request_list(const nlohmann::json& j) {
  return ValueDecoder<std::vector<ExecuteRequest>>::decode(j);
}
Decoded<StartSessionRequest> deserialize_start_session_request(const nlohmann::json& j) {
  return decode_record(j, kStartSessionRequest);
}
Decoded<StopSessionRequest> deserialize_stop_session_request(const nlohmann::json& j) {
  return decode_record(j, kStopSessionRequest);
}
Decoded<MarkEventRequest> deserialize_mark_event_request(const nlohmann::json& j) {
  return decode_record(j, kMarkEventRequest);
}

Decoded<ImportArtisanRequest> deserialize_import_artisan_request(const nlohmann::json& j) {
  return decode_record(j, kImportArtisanRequest);
}
Decoded<ExportAlogRequest> deserialize_export_alog_request(const nlohmann::json& j) {
  return decode_record(j, kExportAlogRequest);
}
Decoded<ExportCsvRequest> deserialize_export_csv_request(const nlohmann::json& j) {
  return decode_record(j, kExportCsvRequest);
}
Decoded<AiRecommendRequest> deserialize_ai_recommend_request(const nlohmann::json& j) {
  return decode_record(j, kAiRecommendRequest);
}
Decoded<BeanInput> deserialize_bean_input(const nlohmann::json& j) { return decode_record(j, kBeanInput); }
Decoded<RoasterInput> deserialize_roaster_input(const nlohmann::json& j) { return decode_record(j, kRoasterInput); }

}  // namespace brimvale
