// Events over the loopback bridge: the events one back-end thread emits reach
// the page complete and in emission order, interleaved with the replies.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/app_process.h"
#include "support/loopback_client.h"

namespace brimvale::test {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// An Artisan log as the originating program writes it (a Python dict
// literal): `points` samples one second apart.
std::string roast_log(int points) {
  std::string timex, et, bt;
  for (int i = 0; i < points; ++i) {
    const char* sep = i == 0 ? "" : ", ";
    timex += sep + std::to_string(i) + ".0";
    et += sep + std::to_string(200 + i % 7) + ".5";
    bt += sep + std::to_string(150 + i % 11) + ".25";
  }
  return "{'mode': 'C', 'title': 'Order check', 'samplinginterval': 1.0, 'timeindex': [0, 0, 0, 0, 0, 0, 0, 0], "
         "'timex': [" + timex + "], 'temp1': [" + et + "], 'temp2': [" + bt + "]}\n";
}

TEST(LoopbackEvents, EventsOfOneThreadArriveCompleteAndInOrder) {
  // At 1000x every sample goes out on its own; at full speed the replay
  // sends its samples in bursts.
  for (double speed : {1000.0, 1e9}) {
    SCOPED_TRACE(speed);
    std::string why_not;
    auto app = start_browser_app(&why_not);
    ASSERT_TRUE(app) << why_not;
    const int points = 400;
    const auto path = app->process->data_home() / "order.alog";
    std::ofstream(path) << roast_log(points);

    auto opened = PageClient::open(app->port, page_headers(app->port, app->token));
    ASSERT_TRUE(opened.client);
    PageClient& page = *opened.client;
    // The replay thread emits one roasting:data per sample, as fast as the
    // speed factor lets it.
    json call = {{"id", 1}, {"cmd", "replay_start"}, {"args", {{"request", {{"path", path.string()}, {"speed", speed}}}}}};
    ASSERT_TRUE(page.send_text(call.dump()));

    std::vector<double> timestamps;
    std::uint64_t last_id = 0;
    bool replied = false;
    bool finished = false;
    while (!finished) {
      auto message = page.read(20s);
      ASSERT_TRUE(message) << "stopped after " << timestamps.size() << " points";
      json parsed = json::parse(*message);
      if (!parsed.contains("event")) {
        ASSERT_EQ(parsed["id"], 1);
        ASSERT_EQ(parsed["ok"], true) << *message;
        replied = true;
        continue;
      }
      // Event ids rise with emission.
      ASSERT_GT(parsed["id"].get<std::uint64_t>(), last_id) << *message;
      last_id = parsed["id"].get<std::uint64_t>();
      if (parsed["event"] == "roasting:data") {
        timestamps.push_back(parsed["payload"]["timestamp"].get<double>());
      } else if (parsed["event"] == "roasting:status") {
        finished = parsed["payload"]["status"] == "replay_complete";
      }
    }
    EXPECT_TRUE(replied);
    ASSERT_EQ(timestamps.size(), static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) ASSERT_EQ(timestamps[i], i) << "at " << i;
  }
}

}  // namespace
}  // namespace brimvale::test
