/*
 * Builds the byte frames of the S7 jobs and checks the frames that come back, without doing any
 * input or output itself. Requests are laid out at fixed offsets: a 17-byte head, a 14-byte item
 * address and, for writes, a 4-byte data header with the value. Replies are checked from the
 * outside in: frame length, message type, error class, then the return code of the single item.
 * The functions keep no state; the S7Job passed along supplies the numbers and selects the wording
 * of the error texts.
 */
#include "serial/s7_frames.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/text_format.h"

namespace brimvale {
namespace {

// Big-endian read without a bounds check: the caller must know that at + 1 lies inside the frame.
// Bytes 01 E0 give 480.
uint16_t be16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

void put16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v >> 8);
  out[1] = static_cast<uint8_t>(v);
}

// Bit address of a byte offset: 24 bits, big-endian.
void put_bit_address(uint8_t* out, uint32_t bit_address) {
  // Three bytes are enough for any 16-bit byte offset: the largest address, 65535 * 8 + 7, is
  // 0x07FFFF. Byte 100 is bit 800, sent as 00 03 20.
  out[0] = static_cast<uint8_t>(bit_address >> 16);
  out[1] = static_cast<uint8_t>(bit_address >> 8);
  out[2] = static_cast<uint8_t>(bit_address);
}

// The view borrows the frame's bytes, so it may not outlive them; here it only feeds the hex dumps
// of error texts.
std::string_view as_chars(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string db_text(uint16_t db) { return std::to_string(db); }

// The 17-byte head shared by every job: TPKT, COTP DT, S7 job header.
void put_job_head(uint8_t* out, uint16_t frame_length, uint16_t pdu_ref, uint16_t param_length,
                  uint16_t data_length) {
  out[0] = 0x03;
  out[1] = 0x00;
  // The TPKT length counts the whole frame, its own 4 header bytes included.
  put16(out + 2, frame_length);
  out[4] = 0x02;
  out[5] = 0xF0;
  out[6] = 0x80;
  out[7] = 0x32;
  out[8] = 0x01;
  out[9] = 0x00;
  out[10] = 0x00;
  put16(out + 11, pdu_ref);
  // The parameter and data lengths must add up with the 17-byte head to the frame length. For a
  // 16-bit write that is 17 + 14 + 6 = 37.
  put16(out + 13, param_length);
  put16(out + 15, data_length);
}

// Function, item count and the S7ANY address of one item (bytes 17-30).
void put_item(uint8_t* out, uint8_t function, uint8_t transport_size, uint16_t count, uint16_t db, uint8_t area,
              uint32_t bit_address) {
  out[0] = function;
  // One item per request; the reply checks rely on this, as they look at a single return code.
  out[1] = 0x01;
  out[2] = 0x12;
  // Counts the 10 bytes after it: one syntax byte, the transport size, two bytes each for count
  // and block number, the area and the 3-byte address.
  out[3] = 0x0A;
  out[4] = 0x10;
  out[5] = transport_size;
  put16(out + 6, count);
  put16(out + 8, db);
  out[10] = area;
  put_bit_address(out + 11, bit_address);
}

// Write Var job of one data-block item; `value` holds the item's data bytes.
template <size_t N>
std::array<uint8_t, N> build_write(uint16_t pdu_ref, uint16_t db, uint32_t bit_address, uint8_t transport_size,
                                   uint8_t data_transport_size, uint16_t length, std::span<const uint8_t> value) {
  // N has to be 35 plus the size of the value, because it is both the array size and the length
  // sent in the frame. The builders below pass 37, 36 and 39 for values of 2, 1 and 4 bytes.
  std::array<uint8_t, N> f{};
  put_job_head(f.data(), N, pdu_ref, 0x000E, static_cast<uint16_t>(4 + value.size()));
  put_item(f.data() + 17, 0x05, transport_size, 1, db, kS7AreaDataBlocks, bit_address);
  f[31] = 0x00;
  f[32] = data_transport_size;
  // The unit of this length depends on the data transport size: the builders pass 16 and 32 bits
  // with 0x04, and 1 for a single bit with 0x03.
  put16(f.data() + 33, length);
  std::copy(value.begin(), value.end(), f.begin() + 35);
  return f;
}

}  // namespace

// A constant 25-byte frame (0x19 in its length field) with 8 parameter bytes. The last two, 01 E0,
// propose a PDU size of 480; the controller answers with the size it grants, which
// check_setup_reply picks out.
const std::array<uint8_t, 25> kS7SetupRequest{0x03, 0x00, 0x00, 0x19, 0x02, 0xF0, 0x80, 0x32, 0x01,
                                              0x00, 0x00, 0x04, 0x00, 0x00, 0x08, 0x00, 0x00, 0xF0,
                                              0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0xE0};

// The length 0x16 covers all 22 bytes, while 0x11 covers the 17 that follow it. The source TSAP
// (0xC1) ends in 0 and the destination TSAP (0xC2) ends in the slot, so candidates differ in no
// other bytes.
std::array<uint8_t, 22> build_cotp_connect_request(const S7TsapCandidate& c) {
  return {0x03, 0x00, 0x00, 0x16, 0x11, 0xE0, 0x00, 0x00, 0x00, 0x01, 0x00,
          0xC0, 0x01, 0x0A, 0xC1, 0x02, c.connection_type, 0x00, 0xC2, 0x02, c.connection_type, c.slot};
}

std::array<uint8_t, 31> build_read_var_request(uint16_t pdu_ref, uint8_t area, uint16_t db, uint16_t start,
                                               uint16_t count) {
  std::array<uint8_t, 31> f{};
  put_job_head(f.data(), 31, pdu_ref, 0x000E, 0);
  // Transport size 0x02 makes count a number of bytes, but the address is still in bits, hence the
  // factor 8. With no data part the frame ends right after the item, at 17 + 14 = 31.
  put_item(f.data() + 17, 0x04, 0x02, count, db, area, uint32_t{start} * 8);
  return f;
}

std::array<uint8_t, 37> build_write_int_request(uint16_t pdu_ref, uint16_t db, uint16_t start, int16_t value) {
  // Going through the unsigned type keeps the two's complement pattern: -2 becomes 0xFFFE and is
  // sent as FF FE.
  auto v = static_cast<uint16_t>(value);
  const uint8_t data[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  return build_write<37>(pdu_ref, db, uint32_t{start} * 8, 0x04, 0x04, 16, data);
}

std::array<uint8_t, 36> build_write_bool_request(uint16_t pdu_ref, uint16_t db, uint16_t byte, uint8_t bit,
                                                 bool value) {
  const uint8_t data[1] = {static_cast<uint8_t>(value ? 1 : 0)};
  // Bit 3 of byte 10 is address 83. The sum is not checked here: bit 8 would give 88, which is bit
  // 0 of byte 11, so the caller has to keep bit within 0-7.
  return build_write<36>(pdu_ref, db, uint32_t{byte} * 8 + bit, 0x01, 0x03, 1, data);
}

std::array<uint8_t, 39> build_write_real_request(uint16_t pdu_ref, uint16_t db, uint16_t start, float value) {
  // Copies the float's bit pattern instead of converting its value: 1.0f is 0x3F800000 and is sent
  // as 3F 80 00 00.
  auto bits = std::bit_cast<uint32_t>(value);
  const uint8_t data[4] = {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
                           static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
  return build_write<39>(pdu_ref, db, uint32_t{start} * 8, 0x08, 0x04, 32, data);
}

Result<size_t> tpkt_frame_length(std::span<const uint8_t, 4> header, std::string_view context) {
  if (header[0] != 0x03) return AppError::serial(std::string(context) + ": invalid TPKT version " + hex_byte(header[0]));
  size_t length = be16(header, 2);
  // The callers resize their buffer to this length and then read length - 4 more bytes, so the
  // range has to be checked before the value is handed out.
  if (length < kTpktMinLength || length > kTpktMaxLength) {
    return AppError::serial(std::string(context) + ": invalid TPKT length " + std::to_string(length));
  }
  return length;
}

Result<void> check_cotp_confirm(std::span<const uint8_t> frame, std::string_view name) {
  const std::string count = std::to_string(frame.size());
  // Has to come before the type check, which reads byte 5.
  if (frame.size() <= 6) {
    return AppError::serial("Response too short from " + std::string(name) + ": " + count + " bytes (" +
                            hex_bytes(as_chars(frame)) + ")");
  }
  if (frame[5] != 0xD0) {
    // The dump stops at 22 bytes to keep the message short, while the count still gives the full
    // frame size.
    return AppError::serial("COTP rejected by " + std::string(name) + " (PDU type " + hex_byte(frame[5]) + ", " +
                            count + " bytes: " + hex_bytes(as_chars(frame.first(std::min<size_t>(frame.size(), 22)))) +
                            ")");
  }
  return {};
}

Result<S7SetupOutcome> check_setup_reply(std::span<const uint8_t> frame) {
  // Covers the two header bytes read next; whether the PDU size is present is tested separately
  // below.
  if (frame.size() < 12) {
    return AppError::serial("S7 setup response too short: " + std::to_string(frame.size()) + " bytes");
  }
  if (frame[7] != 0x32) return AppError::serial("S7 setup: invalid protocol ID " + hex_byte(frame[7]));
  if (frame[8] != 0x03) return AppError::serial("S7 setup: expected Ack_Data (0x03), got " + hex_byte(frame[8]));
  // granted records what the controller said and pdu_size what will be used. A reply under 27
  // bytes leaves granted empty, and a grant of 10 is kept there while pdu_size stays at the
  // default, which lets the caller log the two cases differently.
  S7SetupOutcome outcome{kS7DefaultPduSize, std::nullopt};
  if (frame.size() >= 27) {
    outcome.granted = be16(frame, 25);
    // A PDU under 19 bytes cannot carry one data byte of a read reply; using it
    // would make the scanner's chunk size zero or wrap it.
    if (*outcome.granted >= kS7MinUsablePduSize) outcome.pdu_size = *outcome.granted;
  }
  return outcome;
}

bool is_cotp_data_frame(std::span<const uint8_t> frame) { return frame.size() >= 7 && frame[5] == 0xF0; }

// Needs at least 13 bytes; run_job tests the size before it calls this.
uint16_t s7_reply_pdu_ref(std::span<const uint8_t> frame) { return be16(frame, 11); }

std::string s7_job_context(const S7Job& job) {
  switch (job.kind) {
    case S7JobKind::ReadDb: return "S7 read DB" + db_text(job.db);
    case S7JobKind::ReadArea: return "S7 read area";
    case S7JobKind::WriteInt: return "S7 write DB" + db_text(job.db);
    case S7JobKind::WriteBool: return "S7 write bool DB" + db_text(job.db);
    case S7JobKind::WriteReal: return "S7 write DB" + db_text(job.db) + " REAL";
  }
  // Reached only by a kind outside the enumerators, since each listed case returns.
  return {};
}

std::string s7_job_send_failed(const S7Job& job, std::string_view os_text) {
  const std::string os(os_text);
  switch (job.kind) {
    case S7JobKind::ReadDb: return "S7 read DB" + db_text(job.db) + " write failed: " + os;
    case S7JobKind::ReadArea: return "S7 read area " + hex_byte(job.area) + " write failed: " + os;
    case S7JobKind::WriteInt: return "S7 write DB" + db_text(job.db) + " failed: " + os;
    case S7JobKind::WriteBool: return "S7 write bool DB" + db_text(job.db) + " failed: " + os;
    case S7JobKind::WriteReal: return "S7 write DB" + db_text(job.db) + " REAL failed: " + os;
  }
  return {};
}

std::string s7_pdu_ref_mismatch(const S7Job& job, uint16_t sent, uint16_t got) {
  return s7_job_context(job) + ": PDU reference mismatch (sent " + std::to_string(sent) + ", got " +
         std::to_string(got) + ")";
}

namespace {

// The checks every reply goes through before its data item: length, ROSCTR
// and error class, with the texts of the job's kind.
Result<void> check_reply_head(const S7Job& job, std::span<const uint8_t> frame) {
  const std::string db = db_text(job.db);
  const std::string size = std::to_string(frame.size());
  // 19 bytes are the 7 bytes of TPKT and COTP plus a 12-byte reply header, whose last two bytes
  // are the error class and code read below.
  if (frame.size() < 19) {
    switch (job.kind) {
      case S7JobKind::ReadDb: return AppError::serial("S7 read DB" + db + " response too short: " + size + " bytes");
      case S7JobKind::ReadArea: return AppError::serial("S7 read area response too short: " + size + " bytes");
      case S7JobKind::WriteInt: return AppError::serial("S7 write DB" + db + " response too short: " + size + " bytes");
      case S7JobKind::WriteBool: return AppError::serial("S7 write bool response too short: " + size + " bytes");
      case S7JobKind::WriteReal:
        return AppError::serial("S7 write DB" + db + " REAL response too short: " + size + " bytes");
    }
  }
  const uint8_t rosctr = frame[8];
  // Tested before the general type check so that an area read gets a hint about its size instead
  // of the plain wrong-type text.
  if (rosctr == 0x02 && job.kind == S7JobKind::ReadArea) {
    return AppError::serial("S7 read area: PLC Ack without data (size " + std::to_string(job.count) +
                            " may exceed PDU " + std::to_string(job.pdu_size) + ")");
  }
  if (rosctr != 0x03) {
    const std::string got = hex_byte(rosctr);
    switch (job.kind) {
      case S7JobKind::ReadDb: return AppError::serial("S7 read: expected Ack_Data, got ROSCTR " + got);
      case S7JobKind::ReadArea: return AppError::serial("S7 read area: expected Ack_Data, got " + got);
      case S7JobKind::WriteInt: return AppError::serial("S7 write: expected Ack_Data, got " + got);
      case S7JobKind::WriteBool: return AppError::serial("S7 write bool: expected Ack_Data, got " + got);
      case S7JobKind::WriteReal: return AppError::serial("S7 write REAL: expected Ack_Data, got " + got);
    }
  }
  // The class alone decides; the code is only printed with it.
  if (frame[17] != 0x00) {
    const std::string codes = "class=" + hex_byte(frame[17]) + " code=" + hex_byte(frame[18]);
    switch (job.kind) {
      case S7JobKind::ReadDb: return AppError::serial("S7 read DB" + db + " error: " + codes);
      case S7JobKind::ReadArea: return AppError::serial("S7 read area error: " + codes);
      case S7JobKind::WriteInt: return AppError::serial("S7 write DB" + db + " error: " + codes);
      case S7JobKind::WriteBool: return AppError::serial("S7 write bool DB" + db + " error: " + codes);
      case S7JobKind::WriteReal: return AppError::serial("S7 write DB" + db + " REAL error: " + codes);
    }
  }
  return {};
}

}  // namespace

Result<std::vector<uint8_t>> check_read_reply(const S7Job& job, std::span<const uint8_t> frame) {
  if (auto head = check_reply_head(job, frame); !head) return std::move(head).error();
  const std::string db = db_text(job.db);
  const size_t plen = be16(frame, 13);
  // The data part starts after the parameters, so its offsets move with their length. With 2
  // parameter bytes, the return code is at 21, the transport size at 22, the length at 23-24 and
  // the data from 25.
  const size_t data_at = 23 + plen;
  // Passing this test also puts the 4-byte item header inside the frame, so the reads below need
  // no check of their own. A frame that ends exactly at data_at passes and gives an empty result
  // if its code is 0xFF.
  if (data_at > frame.size()) {
    if (job.kind == S7JobKind::ReadArea) return AppError::serial("S7 read area: data area truncated");
    return AppError::serial("S7 read DB" + db + ": data area offset " + std::to_string(data_at) +
                            " exceeds response " + std::to_string(frame.size()));
  }
  const uint8_t code = frame[19 + plen];
  if (code != 0xFF) {
    if (job.kind == S7JobKind::ReadArea) return AppError::serial("S7 read area: return code " + hex_byte(code));
    return AppError::serial("S7 read DB" + db + ": return " + hex_byte(code) + " (" + s7_return_code_text(code) + ")");
  }
  // A length of 32 with transport size 0x04 means 4 bytes; with other transport sizes the number
  // is taken as bytes.
  size_t length = be16(frame, 21 + plen);
  if (frame[20 + plen] == 0x04) length /= 8;  // BYTE/WORD/DWORD items count bits
  // The length is the controller's own claim, so it is cut to what the frame holds; otherwise the
  // copy could run past the end.
  length = std::min(length, frame.size() - data_at);
  return std::vector<uint8_t>(frame.begin() + data_at, frame.begin() + data_at + length);
}

Result<void> check_write_reply(const S7Job& job, std::span<const uint8_t> frame) {
  if (auto head = check_reply_head(job, frame); !head) return head;
  const std::string db = db_text(job.db);
  const size_t plen = be16(frame, 13);
  const size_t code_at = 19 + plen;
  // A write reply needs only the return code and no further item bytes: with 2 parameter bytes, a
  // 22-byte frame is just long enough.
  if (code_at >= frame.size()) {
    // Without a return code nothing says the value reached the controller.
    switch (job.kind) {
      case S7JobKind::WriteBool: return AppError::serial("S7 write bool DB" + db + " response has no return code");
      case S7JobKind::WriteReal: return AppError::serial("S7 write DB" + db + " REAL response has no return code");
      default: return AppError::serial("S7 write DB" + db + " response has no return code");
    }
  }
  const uint8_t code = frame[code_at];
  // A clean error class covers the job as a whole; the item can still have been refused, and only
  // 0xFF means it was written.
  if (code != 0xFF) {
    switch (job.kind) {
      case S7JobKind::WriteBool: return AppError::serial("S7 write bool DB" + db + " return code: " + hex_byte(code));
      case S7JobKind::WriteReal: return AppError::serial("S7 write DB" + db + " REAL return code: " + hex_byte(code));
      default: return AppError::serial("S7 write DB" + db + " return code: " + hex_byte(code));
    }
  }
  return {};
}

// Returns string literals, so the pointer stays valid and is not freed. The read check prints the
// code in hex beside the text, which keeps an "Unknown" traceable.
const char* s7_return_code_text(uint8_t code) {
  switch (code) {
    case 0x01: return "Hardware error";
    case 0x03: return "Accessing the object not allowed";
    case 0x05: return "Invalid address";
    case 0x06: return "Data type not supported";
    case 0x0A: return "Object does not exist";
    default: return "Unknown";
  }
}

}  // namespace brimvale
