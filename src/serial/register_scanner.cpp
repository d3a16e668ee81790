/*
 * Runs one register scan from connection to final status on its own worker thread.
 * run_register_scan picks the S7 or the Modbus scan by protocol and frames it with status events.
 * Both scans connect, take one pass as a baseline, then hand it and the pass function to
 * rescan_until_stopped, which compares each new pass with the one before. The client and settings
 * live on the scan function's stack and the pass borrows them by reference, so nothing may keep
 * the pass after the scan returns.
 */
#include "serial/register_scanner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "serial/modbus_client.h"
#include "serial/register_scan_events.h"
#include "serial/register_scan_pass.h"
#include "serial/s7_client.h"
#include "serial/tcp_stream.h"

namespace brimvale {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kConnectTimeout{3000};
// The stop flag is not tested inside a pass, so without this limit a silent controller could hold
// up a stop indefinitely.
constexpr milliseconds kIoTimeout{2000};
constexpr std::uint64_t kSleepSliceMs = 100;

Result<SocketAddress> resolve_first(const std::string& host, std::uint16_t port) {
  auto addresses = resolve_socket_addresses(host + ":" + std::to_string(port));
  if (!addresses) return AppError::serial("Scanner DNS resolve failed: " + addresses.error().message());
  if (addresses->empty()) return AppError::serial("Scanner: no address found");
  // Later addresses are not tried if connecting to this one fails.
  return addresses->front();
}

// Sleeps the interval in slices; false when the stop flag was seen.
bool sleep_interval(std::uint64_t interval_ms, const std::atomic<bool>& stop) {
  std::uint64_t left_ms = interval_ms;
  while (left_ms > 0 && !stop.load()) {
    // Taking the minimum keeps the unsigned left_ms from wrapping on the last slice: 250 ms is
    // slept as 100, 100 and 50.
    const std::uint64_t slice_ms = std::min(left_ms, kSleepSliceMs);
    std::this_thread::sleep_for(milliseconds(slice_ms));
    left_ms -= slice_ms;
  }
  return !stop.load();
}

// total is in bytes for S7 and in registers for Modbus, while scanned counts stored values.
void emit_snapshot(const AppHandle& app, std::uint32_t total, const ScanSnapshot& snapshot) {
  app.emit(kScanSnapshotEvent, serialize_scan_progress({total, snapshot.scanned, snapshot.errors}));
}

// Rescans until the stop flag is seen: sleep, pass, report the changes, then
// the pass's counts.
template <class Pass>
void rescan_until_stopped(const ScanContext& c, const std::atomic<bool>& stop, std::uint32_t total,
                          ScanSnapshot previous, std::optional<std::uint16_t> db_number, Pass pass) {
  while (!stop.load()) {
    if (!sleep_interval(c.interval_ms, stop)) break;
    ScanSnapshot next = pass();
    diff_snapshot(c.app, previous, next, db_number);
    emit_snapshot(c.app, total, next);
    // The next comparison is with this pass, not the baseline: 10, 11, 12 over three passes gives
    // two changes of 1. The move comes last because the two calls above still read next.
    previous = std::move(next);
  }
}

AppError no_readable_data(std::uint8_t area, std::uint16_t db, std::uint16_t start) {
  char text[96];
  std::snprintf(text, sizeof text, "S7 area 0x%02X db=%u has no readable data at offset %u", area, db, start);
  return AppError::serial(text);
}

}  // namespace

WorkerHandle spawn_scanner_thread(std::string host, std::uint16_t port, std::string protocol, ScanRequest request,
                                  AppHandle app) {
  ScanContext context;
  context.host = std::move(host);
  context.port = port;
  context.protocol = std::move(protocol);
  // Read before request is moved into the context.
  context.interval_ms = request.scanIntervalMs.value_or(200);
  context.request = std::move(request);
  context.app = std::move(app);
  // The closure owns the context, so the thread depends on none of the caller's variables.
  return spawn_worker([context = std::move(context)](const std::atomic<bool>& stop) {
    run_register_scan(context, stop);
  });
}

void run_register_scan(const ScanContext& context, const std::atomic<bool>& stop) {
  context.app.emit(kScanStatusEvent, serialize_scan_status({"scanning", std::nullopt}));
  Result<void> outcome = context.protocol == "s7" ? scan_s7(context, stop) : scan_modbus(context, stop);
  // A stop is a normal end: the scans return success once rescan_until_stopped comes back, so an
  // error here means the scan failed before its baseline pass.
  if (outcome) {
    context.app.emit(kScanStatusEvent, serialize_scan_status({"stopped", std::nullopt}));
  } else {
    context.app.emit(kScanStatusEvent, serialize_scan_status({"error", outcome.error().display()}));
  }
}

Result<void> scan_s7(const ScanContext& c, const std::atomic<bool>& stop) {
  auto address = resolve_first(c.host, c.port);
  if (!address) return std::move(address).error();
  auto connected = S7Client::connect(*address, kConnectTimeout, kIoTimeout);
  if (!connected) {
    std::fprintf(stderr, "[scanner] S7 handshake failed: %s\n", connected.error().display().c_str());
    return std::move(connected).error();
  }
  S7Client& client = *connected;

  const ScanRequest& r = c.request;
  const std::uint8_t area = s7_area_code(r.area);
  const std::uint16_t db = r.dbNumber.value_or(1);
  const std::string data_type = r.dataType.value_or("int");
  std::fprintf(stderr, "[scanner] S7 scan starting: area=0x%02X db=%u range=%u..%u type=%s\n", area, db,
               r.startAddress, r.endAddress, data_type.c_str());

  const S7AreaRead read = [&](std::uint16_t offset, std::uint16_t count) {
    return client.read_area(area, db, offset, count);
  };
  // s7_readable_length takes the first 2 bytes as readable, so this read must come before it. The
  // read's own error is replaced by the message naming the area and offset.
  if (!read(r.startAddress, 2)) return no_readable_data(area, db, r.startAddress);
  const std::uint16_t chunk = s7_chunk_size(client.pdu_size());
  // Measured once and reused by every pass, so an area that changes size during the scan keeps the
  // old bound.
  const std::uint32_t length = s7_readable_length(read, r.startAddress, r.endAddress, chunk);
  std::fprintf(stderr, "[scanner] S7 area probe: area=0x%02X db=%u readable bytes from offset %u: %u\n", area, db,
               r.startAddress, length);
  if (length == 0) return no_readable_data(area, db, r.startAddress);

  auto pass = [&] { return scan_s7_area(read, chunk, area, db, r.startAddress, r.endAddress, data_type, length); };
  ScanSnapshot baseline = pass();
  std::fprintf(stderr, "[scanner] S7 baseline: %u values scanned, %u errors, %zu entries in snapshot\n",
               baseline.scanned, baseline.errors, baseline.values.size());
  emit_snapshot(c.app, length, baseline);
  rescan_until_stopped(c, stop, length, std::move(baseline), db, pass);
  return {};
}

Result<void> scan_modbus(const ScanContext& c, const std::atomic<bool>& stop) {
  auto address = resolve_first(c.host, c.port);
  if (!address) return std::move(address).error();
  auto stream = TcpStream::connect(*address, kConnectTimeout);
  if (!stream) return AppError::serial("Scanner TCP connect failed: " + stream.error().message());
  (void)stream->set_read_timeout(kIoTimeout);
  (void)stream->set_write_timeout(kIoTimeout);

  const ScanRequest& r = c.request;
  // The client takes over the stream, so the timeouts have to be set before this line.
  ModbusTcpClient client(std::move(*stream), r.unitId.value_or(1));
  const std::uint8_t function_code = r.functionCode.value_or(3);
  const ModbusRegistersRead read = [&](std::uint16_t start, std::uint16_t count) {
    return client.read_registers(function_code, start, count);
  };
  // An empty range (end below start) has size 0, not a wrapped-around one.
  const std::uint32_t total =
      r.endAddress >= r.startAddress ? std::uint32_t{r.endAddress} - r.startAddress + 1 : 0;

  auto pass = [&] { return scan_modbus_registers(read, function_code, r.startAddress, r.endAddress); };
  // No probe comes first here: a range of 300 registers that cannot be read still starts the scan
  // and reports total 300, scanned 0 and errors 3.
  ScanSnapshot baseline = pass();
  emit_snapshot(c.app, total, baseline);
  rescan_until_stopped(c, stop, total, std::move(baseline), std::nullopt, pass);
  return {};
}

}  // namespace brimvale
