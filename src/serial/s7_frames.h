#pragma once
/// S7 communication over ISO-on-TCP as pure byte work: the request frames the
/// client sends and the checks of the replies it receives. Nothing here
/// touches a socket. Frames are whole TPKT packets (RFC 1006): a 4-byte TPKT
/// header, the COTP header (ISO 8073 class 0), then the S7 PDU.
///
/// Reply layout used by every check (offsets into the whole frame; plen = the
/// parameter length at 13-14):
///
///   OFFSET        SIZE  DESCRIPTION
///   0             4     TPKT header: version 3, reserved, length (big-endian)
///   5             1     COTP PDU type (0xF0 data, 0xD0 connection confirm)
///   7             1     S7 protocol id 0x32
///   8             1     ROSCTR (2 Ack, 3 Ack_Data)
///   11            2     PDU reference, echoed from the job
///   13            2     parameter length
///   17            1     error class
///   18            1     error code
///   19            plen  parameters (function, item count ...)
///   19 + plen     1     data item return code (0xFF success)
///   20 + plen     1     data item transport size
///   21 + plen     2     data item length (bits when transport size is 0x04)
///   23 + plen     ...   data bytes

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace brimvale {

/// One (local, remote) TSAP pair tried by the connect: the calling TSAP is
/// [connection_type, 0x00], the called TSAP [connection_type, slot] (rack 0).
struct S7TsapCandidate {
  uint8_t connection_type;
  uint8_t slot;
  const char* name;
};

/// Tried in this order until one is accepted.
inline constexpr std::array<S7TsapCandidate, 7> kS7TsapCandidates{{
    {0x01, 0x00, "PG rack=0 slot=0"},
    {0x01, 0x01, "PG rack=0 slot=1"},
    {0x01, 0x02, "PG rack=0 slot=2"},
    {0x02, 0x00, "OP rack=0 slot=0"},
    {0x03, 0x00, "S7Basic rack=0 slot=0"},
    {0x03, 0x01, "S7Basic rack=0 slot=1"},
    {0x03, 0x02, "S7Basic rack=0 slot=2"},
}};

inline constexpr uint8_t kS7AreaInputs = 0x81;
inline constexpr uint8_t kS7AreaOutputs = 0x82;
inline constexpr uint8_t kS7AreaFlags = 0x83;
inline constexpr uint8_t kS7AreaDataBlocks = 0x84;

/// The PDU size assumed when the setup reply does not carry a usable one.
inline constexpr uint16_t kS7DefaultPduSize = 240;
/// A PDU must hold the 18-byte read reply overhead plus at least one byte.
inline constexpr uint16_t kS7MinUsablePduSize = 19;
/// TPKT lengths outside [4, 4096] are refused before any further read.
inline constexpr size_t kTpktMinLength = 4;
inline constexpr size_t kTpktMaxLength = 4096;

/// Setup Communication job: PDU reference 0x0400, AmQ 1/1, PDU length 480.
extern const std::array<uint8_t, 25> kS7SetupRequest;

/// COTP connection request (22 bytes) for one candidate; TPDU size 1024.
std::array<uint8_t, 22> build_cotp_connect_request(const S7TsapCandidate& candidate);

/// Read Var job (31 bytes) for `count` bytes of `area` from byte `start`.
std::array<uint8_t, 31> build_read_var_request(uint16_t pdu_ref, uint8_t area, uint16_t db, uint16_t start,
                                               uint16_t count);
/// Write Var jobs into a data block: one WORD, one BIT (bit address
/// byte * 8 + bit) or one REAL (IEEE 754 single, big-endian).
std::array<uint8_t, 37> build_write_int_request(uint16_t pdu_ref, uint16_t db, uint16_t start, int16_t value);
std::array<uint8_t, 36> build_write_bool_request(uint16_t pdu_ref, uint16_t db, uint16_t byte, uint8_t bit,
                                                 bool value);
std::array<uint8_t, 39> build_write_real_request(uint16_t pdu_ref, uint16_t db, uint16_t start, float value);

/// The 4-byte TPKT header's total frame length, or "{context}: invalid TPKT
/// version 0x{:02X}" / "{context}: invalid TPKT length {}".
Result<size_t> tpkt_frame_length(std::span<const uint8_t, 4> header, std::string_view context);

/// A connection confirm, checked as the connect does: 6 bytes or fewer give
/// "Response too short from {}: {} bytes ({:02X?})", a byte 5 other than 0xD0
/// "COTP rejected by {} (PDU type 0x{:02X}, {} bytes: {:02X?})".
Result<void> check_cotp_confirm(std::span<const uint8_t> frame, std::string_view candidate_name);

/// The PDU size of a setup reply, or why the reply is refused. `granted` is
/// the size at bytes 25-26 when the reply holds them; `pdu_size` is that size,
/// or 240 when there is none or it is too small to carry any data (< 19).
struct S7SetupOutcome {
  uint16_t pdu_size;
  std::optional<uint16_t> granted;
};
Result<S7SetupOutcome> check_setup_reply(std::span<const uint8_t> frame);

/// True for a frame that carries S7 data: at least 7 bytes, COTP type 0xF0.
bool is_cotp_data_frame(std::span<const uint8_t> frame);

/// The PDU reference of a reply of at least 13 bytes.
uint16_t s7_reply_pdu_ref(std::span<const uint8_t> frame);

enum class S7JobKind { ReadDb, ReadArea, WriteInt, WriteBool, WriteReal };

/// What a job asked for; the texts of its failures name these.
struct S7Job {
  S7JobKind kind;
  uint16_t db = 0;
  uint8_t area = kS7AreaDataBlocks;
  uint16_t count = 0;     // bytes asked for (reads)
  uint16_t pdu_size = 0;  // named by the "PLC Ack without data" text
};

/// Context label of the job's receive ("S7 read DB{}", "S7 read area", ...).
std::string s7_job_context(const S7Job& job);
/// The job's text for a failed send, with the system's text.
std::string s7_job_send_failed(const S7Job& job, std::string_view os_text);
/// "{context}: PDU reference mismatch (sent {}, got {})".
std::string s7_pdu_ref_mismatch(const S7Job& job, uint16_t sent, uint16_t got);

/// Checks a read reply in order (length, ROSCTR, error class, data offset,
/// return code) and answers its data bytes, cut at the end of the frame.
Result<std::vector<uint8_t>> check_read_reply(const S7Job& job, std::span<const uint8_t> frame);
/// Checks a write reply; a reply that ends before the return code fails.
Result<void> check_write_reply(const S7Job& job, std::span<const uint8_t> frame);

/// Text of a read item return code ("Invalid address"; "Unknown" for others).
const char* s7_return_code_text(uint8_t code);

}  // namespace brimvale
