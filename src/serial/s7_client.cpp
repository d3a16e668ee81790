/*
 * Opens a TCP connection to a controller, offers it TSAP pairs until one is confirmed, negotiates
 * the PDU size, and then exchanges one request and reply at a time. A job takes the next PDU
 * reference, builds its frame and passes it to run_job, which sends it and reads TPKT frames until
 * the matching reply arrives; the frame checks then turn that reply into data or an error. The
 * open or closed state of stream_ carries faults from one job to the next: a job that loses its
 * place closes the stream, and the next one reconnects. The reference must be taken before
 * run_job, which compares replies with pdu_ref_.
 */
#include "serial/s7_client.h"

#include <cstdio>
#include <string>

#include "core/text_format.h"

namespace brimvale {
namespace {

// Duration since the Unix epoch in its debug form: "1712345678.5s".
std::string epoch_debug_text() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // A clock set before 1970 gives a negative count, which is clamped so that the text becomes
  // "0s".
  if (nanos < 0) nanos = 0;
  std::string text = std::to_string(nanos / 1'000'000'000);
  if (long long fraction = nanos % 1'000'000'000; fraction != 0) {
    char digits[16];
    // The zero padding keeps the place value of the fraction: 50,000,000 ns becomes "050000000"
    // and, with the trailing zeros cut, "05", so 2.05 s does not read as 2.5 s. The fraction is
    // nonzero here, so a digit is left after the cut.
    std::snprintf(digits, sizeof digits, "%09lld", fraction);
    std::string f(digits);
    f.erase(f.find_last_not_of('0') + 1);
    text += "." + f;
  }
  return text + "s";
}

// Reads one COTP connection confirm through its TPKT framing. A confirm that
// ends after 6 bytes or fewer is reported by check_cotp_confirm as too short.
Result<std::vector<uint8_t>> read_confirm(TcpStream& stream, const std::string& name) {
  const std::string context = "Read failed for " + name;
  std::vector<uint8_t> frame(4);
  auto got = stream.read_exact(frame);
  if (!got) return AppError::serial(context + ": " + got.error().message());
  // A peer that closes inside the header is not an error at this level; the short frame goes back
  // so that check_cotp_confirm can print the bytes that did arrive.
  if (*got < 4) {
    frame.resize(*got);
    return frame;
  }
  auto length = tpkt_frame_length(std::span<const uint8_t, 4>(frame.data(), 4), context);
  if (!length) return std::move(length).error();
  frame.resize(*length);
  auto rest = stream.read_exact(std::span<uint8_t>(frame).subspan(4));
  if (!rest) return AppError::serial(context + ": " + rest.error().message());
  // Both counts in the message below leave out the 4 header bytes: a 22-byte confirm cut after 10
  // bytes reads "6/18".
  if (4 + *rest < *length) {
    if (4 + *rest <= 6) {
      frame.resize(4 + *rest);
      return frame;
    }
    return AppError::serial(context + ": connection closed (read " + std::to_string(*rest) + "/" +
                            std::to_string(*length - 4) + ")");
  }
  return frame;
}

}  // namespace

Result<S7Client> S7Client::connect_with(const SocketAddress& address, const S7TsapCandidate& candidate,
                                        std::chrono::milliseconds connect_timeout,
                                        std::chrono::milliseconds io_timeout, bool& accepted) {
  // Cleared first so that each early return up to the COTP check tells connect to go on with the
  // next candidate.
  accepted = false;
  std::fprintf(stderr, "[s7] trying TSAP %s (src=[0x%02X,0x00] dst=[0x%02X,0x%02X]) \xE2\x86\x92 %s\n",
               candidate.name, candidate.connection_type, candidate.connection_type, candidate.slot,
               address.to_string().c_str());
  auto refused = [](std::string text) {
    std::fprintf(stderr, "[s7]   %s\n", text.c_str());
    return AppError::serial(std::move(text));
  };
  auto connected = TcpStream::connect(address, connect_timeout);
  if (!connected) return refused("TCP connect failed: " + connected.error().message());
  TcpStream stream = std::move(connected).value();
  std::fprintf(stderr, "[s7]   TCP connected OK\n");
  (void)stream.set_read_timeout(io_timeout);
  (void)stream.set_write_timeout(io_timeout);
  (void)stream.set_nodelay(true);

  const auto request = build_cotp_connect_request(candidate);
  if (auto sent = stream.write_all(request); !sent) return refused("COTP write failed: " + sent.error().message());
  auto confirm = read_confirm(stream, candidate.name);
  // A failed read and an unacceptable confirm merge into one result here, so both are logged and
  // refused the same way.
  Result<void> confirmed = confirm ? check_cotp_confirm(*confirm, candidate.name) : Result<void>(confirm.error());
  if (!confirmed) return refused(confirmed.error().message());
  std::fprintf(stderr, "[s7]   \xE2\x9C\x93 COTP accepted by %s (%zu bytes)\n", candidate.name, confirm->size());
  accepted = true;

  if (auto sent = stream.write_all(kS7SetupRequest); !sent) {
    return AppError::serial("S7 setup write failed: " + sent.error().message());
  }
  // The client is built with the default PDU size before the real one is known, because the setup
  // reply is read through its read_tpkt_frame. If the setup fails, this local client is destroyed
  // and takes the connection with it.
  S7Client client(std::move(stream), kS7DefaultPduSize);
  auto reply = client.read_tpkt_frame("S7 setup");
  if (!reply) return std::move(reply).error();
  auto setup = check_setup_reply(*reply);
  if (!setup) return std::move(setup).error();
  if (!setup->granted) {
    std::fprintf(stderr, "[s7] could not parse PDU size, defaulting to 240\n");
  } else if (setup->pdu_size != *setup->granted) {
    std::fprintf(stderr, "[s7] granted PDU size %u is too small, defaulting to 240\n", *setup->granted);
  } else {
    std::fprintf(stderr, "[s7] negotiated PDU size: %u bytes (at %s)\n", setup->pdu_size,
                 epoch_debug_text().c_str());
  }
  client.pdu_size_ = setup->pdu_size;
  client.pdu_ref_ = 1;
  client.address_ = address;
  client.connect_timeout_ = connect_timeout;
  client.io_timeout_ = io_timeout;
  return client;
}

Result<S7Client> S7Client::connect(const SocketAddress& address, std::chrono::milliseconds connect_timeout,
                                   std::chrono::milliseconds io_timeout) {
  std::string last_error;
  for (size_t i = 0; i < kS7TsapCandidates.size(); ++i) {
    bool accepted = false;
    auto client = connect_with(address, kS7TsapCandidates[i], connect_timeout, io_timeout, accepted);
    if (client) {
      // Remembered so that reopen_if_closed can offer the accepted pair directly instead of
      // walking the list again.
      client->candidate_ = i;
      return client;
    }
    // From COTP acceptance on, a failure ends the connect: the controller took this TSAP pair.
    if (accepted) return client;
    last_error = client.error().message();
  }
  return AppError::serial("S7 COTP: all TSAP combinations failed. Last error: " + last_error);
}

// Runs a whole new connect but takes over only the stream and the PDU size. pdu_ref_ stays as it
// is, because the caller has already built its request with that reference.
Result<void> S7Client::reopen_if_closed() {
  if (stream_.is_open()) return {};
  bool accepted = false;
  auto fresh = connect_with(address_, kS7TsapCandidates[candidate_], connect_timeout_, io_timeout_, accepted);
  if (!fresh) return std::move(fresh).error();
  stream_ = std::move(fresh->stream_);
  pdu_size_ = fresh->pdu_size_;
  // Replies owed on the old connection cannot arrive on the new one, so none may be accepted as
  // late.
  unanswered_ = 0;
  // An empty outer optional means set_read_timeout was never called and io_timeout_ stays in
  // force; an empty inner one is a chosen setting and is applied. This must follow the move, since
  // the time-out belongs to the new socket.
  if (read_timeout_) (void)stream_.set_read_timeout(*read_timeout_);
  return {};
}

// The subtraction is modulo 65536, so it also works across the wrap: with pdu_ref_ 0, a reply to
// 65535 has age 1. With pdu_ref_ 5 and two unanswered jobs, references 4 and 3 count as late; 5
// has age 0 and 2 has age 3, so neither does.
bool S7Client::is_late_reply(uint16_t reply_ref) const {
  const uint16_t age = static_cast<uint16_t>(pdu_ref_ - reply_ref);
  return age >= 1 && age <= unanswered_;
}

uint16_t S7Client::next_pdu_ref() { return ++pdu_ref_; }

Result<std::vector<uint8_t>> S7Client::read_tpkt_frame(std::string_view context) {
  const std::string ctx(context);
  auto fail = [this](std::string text) -> AppError {
    stream_.close();  // the stream is out of step with the frames now
    return AppError::serial(std::move(text));
  };
  std::vector<uint8_t> frame(4);
  // read_some is used rather than read_exact because it separates a time-out before the first
  // byte, which leaves the stream usable, from one inside a frame, which does not.
  auto first = stream_.read_some(frame);
  if (!first) {
    AppError error = AppError::serial(ctx + ": read failed: " + first.error().message());
    // No byte of a frame came: the stream is still at a frame boundary.
    if (is_timeout(first.error())) return error;
    return fail(std::move(error).message());
  }
  size_t got = *first;
  // Some header bytes have been consumed, so from here on even a time-out closes the stream. A
  // count of 0 skips this step and is reported below as a closed connection.
  if (got > 0 && got < 4) {
    auto more = stream_.read_exact(std::span<uint8_t>(frame).subspan(got));
    if (!more) return fail(ctx + ": read failed: " + more.error().message());
    got += *more;
  }
  if (got < 4) return fail(ctx + ": connection closed (read " + std::to_string(got) + "/4)");
  auto length = tpkt_frame_length(std::span<const uint8_t, 4>(frame.data(), 4), context);
  if (!length) return fail(length.error().message());
  frame.resize(*length);
  auto rest = stream_.read_exact(std::span<uint8_t>(frame).subspan(4));
  if (!rest) return fail(ctx + ": read failed: " + rest.error().message());
  if (*rest < *length - 4) {
    return fail(ctx + ": connection closed (read " + std::to_string(*rest) + "/" + std::to_string(*length - 4) + ")");
  }
  return frame;
}

Result<std::vector<uint8_t>> S7Client::recv_s7_dt(std::string_view context) {
  // Frames that carry no S7 data are dropped, but only three in a row, so a peer sending nothing
  // else cannot hold the caller in this loop.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    auto frame = read_tpkt_frame(context);
    if (!frame) return frame;
    if (is_cotp_data_frame(*frame)) return frame;
    // The type is byte 5, so a shorter frame is logged as type 0.
    const unsigned type = frame->size() >= 6 ? (*frame)[5] : 0;
    std::fprintf(stderr, "[s7] %.*s: skipping non-DT COTP frame (PDU type 0x%02X, %zu bytes, attempt %d)\n",
                 static_cast<int>(context.size()), context.data(), type, frame->size(), attempt);
  }
  // The reply to this job may still be on its way; it must never be taken
  // for the reply of a later job.
  stream_.close();
  return AppError::serial(std::string(context) + ": no S7 DT response after 3 attempts");
}

Result<std::vector<uint8_t>> S7Client::run_job(const S7Job& job, std::span<const uint8_t> request) {
  if (auto opened = reopen_if_closed(); !opened) return std::move(opened).error();
  // Equals the reference inside the request only because the callers take next_pdu_ref just before
  // building it.
  const uint16_t sent_ref = pdu_ref_;
  // Part of the request may have gone out, and a later job written behind it would be read as its
  // remainder.
  if (auto sent = stream_.write_all(request); !sent) {
    stream_.close();
    return AppError::serial(s7_job_send_failed(job, sent.error().message()));
  }
  // The loop ends: a pass either returns or uses up one unanswered job, and with none left
  // is_late_reply is false for every reference.
  for (;;) {
    auto frame = recv_s7_dt(s7_job_context(job));
    if (!frame) {
      if (stream_.is_open()) ++unanswered_;  // timed out at a frame boundary; its reply may still come
      return frame;
    }
    // A frame under 13 bytes has no complete reference at bytes 11-12. It is returned unmatched,
    // and the reply checks reject it as too short.
    if (frame->size() < 13 || s7_reply_pdu_ref(*frame) == sent_ref) return frame;
    const uint16_t got_ref = s7_reply_pdu_ref(*frame);
    if (!is_late_reply(got_ref)) {
      stream_.close();
      return AppError::serial(s7_pdu_ref_mismatch(job, sent_ref, got_ref));
    }
    --unanswered_;  // a late reply to a job that timed out: skip it
  }
}

Result<std::vector<uint8_t>> S7Client::read_db(uint16_t db, uint16_t start, uint16_t size) {
  const S7Job job{S7JobKind::ReadDb, db, kS7AreaDataBlocks, size, pdu_size_};
  const uint16_t ref = next_pdu_ref();
  auto frame = run_job(job, build_read_var_request(ref, kS7AreaDataBlocks, db, start, size));
  if (!frame) return frame;
  // The frame has been read completely by now, so an error found here leaves the stream at a frame
  // boundary.
  return check_read_reply(job, *frame);
}

Result<std::vector<uint8_t>> S7Client::read_area(uint8_t area, uint16_t db, uint16_t start, uint16_t count) {
  const S7Job job{S7JobKind::ReadArea, db, area, count, pdu_size_};
  const uint16_t ref = next_pdu_ref();
  auto frame = run_job(job, build_read_var_request(ref, area, db, start, count));
  if (!frame) return frame;
  return check_read_reply(job, *frame);
}

Result<int16_t> S7Client::read_db_int(uint16_t db, uint16_t start) {
  auto bytes = read_db(db, start, 2);
  if (!bytes) return std::move(bytes).error();
  if (bytes->size() < 2) {
    return AppError::serial("S7 read_db_int DB" + std::to_string(db) + " byte " + std::to_string(start) +
                            ": insufficient data");
  }
  // High byte first: FF FE gives 0xFFFE, which is -2.
  return static_cast<int16_t>((*bytes)[0] << 8 | (*bytes)[1]);
}

Result<void> S7Client::write_db_int(uint16_t db, uint16_t start, int16_t value) {
  const S7Job job{S7JobKind::WriteInt, db};
  const uint16_t ref = next_pdu_ref();
  auto frame = run_job(job, build_write_int_request(ref, db, start, value));
  if (!frame) return std::move(frame).error();
  return check_write_reply(job, *frame);
}

Result<void> S7Client::write_db_bool(uint16_t db, uint16_t byte, uint8_t bit, bool value) {
  // Checked before next_pdu_ref, so a refused write uses up no reference and does not touch the
  // connection.
  if (bit > 7) return bit_offset_out_of_range(db, bit);
  const S7Job job{S7JobKind::WriteBool, db};
  const uint16_t ref = next_pdu_ref();
  auto frame = run_job(job, build_write_bool_request(ref, db, byte, bit, value));
  if (!frame) return std::move(frame).error();
  return check_write_reply(job, *frame);
}

AppError S7Client::bit_offset_out_of_range(uint16_t db, uint8_t bit) {
  return AppError::serial("S7 write bool DB" + std::to_string(db) + ": bit offset " + std::to_string(bit) +
                          " out of range (0-7)");
}

Result<void> S7Client::write_db_real(uint16_t db, uint16_t start, float value) {
  const S7Job job{S7JobKind::WriteReal, db};
  const uint16_t ref = next_pdu_ref();
  auto frame = run_job(job, build_write_real_request(ref, db, start, value));
  if (!frame) return std::move(frame).error();
  return check_write_reply(job, *frame);
}

void S7Client::set_read_timeout(std::optional<std::chrono::milliseconds> timeout) {
  read_timeout_ = timeout;  // kept for a reconnect
  (void)stream_.set_read_timeout(timeout);
}

Result<TcpStream> S7Client::try_clone() const {
  auto clone = stream_.try_clone();
  if (!clone) return AppError::serial("Failed to clone TCP stream: " + clone.error().message());
  return clone;
}

}  // namespace brimvale
