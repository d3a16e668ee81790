// libFuzzer target: S7 reply frames through every reply check the client
// runs. The first byte picks the job, the rest is the frame as received.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "serial/s7_frames.h"

using namespace brimvale;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const S7Job jobs[] = {{S7JobKind::ReadDb, 1, kS7AreaDataBlocks, 64, 480},
                        {S7JobKind::ReadArea, 1, kS7AreaFlags, 64, 240},
                        {S7JobKind::WriteInt, 1},
                        {S7JobKind::WriteBool, 1},
                        {S7JobKind::WriteReal, 1}};
  // The modulus equals the number of table entries; a job added above is never picked until it is
  // raised.
  const S7Job& job = jobs[data[0] % 5];
  std::span<const uint8_t> frame(data + 1, size - 1);
  // Shorter frames skip only this check, whose span is fixed at four bytes; they still reach the
  // checks below, which must cope with an empty frame.
  if (frame.size() >= 4) {
    auto length = tpkt_frame_length(std::span<const uint8_t, 4>(frame.data(), 4), "fuzz");
    if (length.ok() && (*length < kTpktMinLength || *length > kTpktMaxLength)) std::abort();
  }
  if (job.kind == S7JobKind::ReadDb || job.kind == S7JobKind::ReadArea) {
    auto r = check_read_reply(job, frame);
    // The data returned plus 23 further bytes must fit in the frame received: 64 bytes of data
    // need a frame of at least 87.
    if (r.ok() && r->size() + 23 > frame.size()) std::abort();
    if (!r.ok() && r.error().message().empty()) std::abort();
  } else {
    auto r = check_write_reply(job, frame);
    if (!r.ok() && r.error().message().empty()) std::abort();
  }
  auto setup = check_setup_reply(frame);
  if (setup.ok() && setup->pdu_size < kS7MinUsablePduSize) std::abort();
  (void)check_cotp_confirm(frame, "PG rack=0 slot=0");
  // The reference is read only from a data frame of at least 13 bytes.
  if (is_cotp_data_frame(frame) && frame.size() >= 13) (void)s7_reply_pdu_ref(frame);
  return 0;
}
