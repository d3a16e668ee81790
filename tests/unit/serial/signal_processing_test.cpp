/*
 * Checks the path from raw block readings to emitted channel values. map_channels picks each
 * channel from the keys of several blocks; process_signal then judges whether a poll is plausible,
 * holds back temperature spikes and works out the rates of rise. What it remembers between polls
 * lives in ReaderSignalState, so a sequence must pass through one state in time order, and
 * independent cases each start a new one. Mapping and rate_of_rise are also tested directly,
 * without any state.
 */
#include "serial/signal_processing.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace brimvale {
namespace {

// NaN compares unequal even to itself, so the tests look for it with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sets the two temperatures only; the auxiliary channels stay absent, so they cannot trigger the
// garbage rule.
ChannelValues temps(double bt, double et) {
  ChannelValues c;
  c.bt = bt;
  c.et = et;
  return c;
}

// One poll of a sequence: the mapped channels and its time stamp.
struct Poll {
  ChannelValues channels;
  double t_s;
};

// Runs polls until one ends the reader; answers the outcomes.
std::vector<SignalOutcome> run(ReaderSignalState& state, const std::vector<Poll>& polls) {
  std::vector<SignalOutcome> out;
  for (const auto& p : polls) {
    out.push_back(process_signal(state, p.channels, p.t_s));
    // The ending outcome is already stored, so the size of the result tells which poll ended the
    // reader.
    if (out.back().verdict != SignalVerdict::Emit) break;
  }
  return out;
}

// The key order outranks the block order: all blocks are searched for the first key before the
// second is tried. For airflow the caller chooses the order, so the same block gives 40 by
// "damper_per" or 30 by "airflow".
TEST(ChannelMapping, FirstKeyWinsInAnyBlockThenSecondKey) {
  const SensorValues block2{{"bt", 150}, {"et", 160}, {"airflow", 30}, {"damper_per", 40}};
  const SensorValues block5{{"bean", 180}, {"power", 70}, {"drumSpeed", 55}, {"pressure", 3}};
  const SensorValues* both[] = {&block2, &block5};

  const ChannelValues s7 = map_channels(both, AirflowKeyOrder::DamperPerFirst);
  EXPECT_EQ(s7.bt, 180);  // "bean" in a later block beats "bt" in an earlier one
  EXPECT_EQ(s7.et, 160);
  EXPECT_EQ(s7.power, 70);
  EXPECT_EQ(s7.drumSpeed, 55);
  EXPECT_EQ(s7.pressure, 3);
  EXPECT_EQ(s7.airflow, 40);
  EXPECT_EQ(map_channels(both, AirflowKeyOrder::AirflowFirst).airflow, 30);

  // Block 5 failed this poll: bt falls back to "bt".
  const SensorValues empty;
  // A failed block is passed as an empty map and keeps its place in the list.
  const SensorValues* failed[] = {&block2, &empty};
  EXPECT_EQ(map_channels(failed, AirflowKeyOrder::DamperPerFirst).bt, 150);
}

TEST(ChannelMapping, MissingKeysGiveZeroTemperaturesAndAbsentAuxiliaries) {
  const SensorValues other{{"BT", 200}, {"Bean", 200}};  // case matters
  const SensorValues* maps[] = {&other};
  const ChannelValues c = map_channels(maps, AirflowKeyOrder::AirflowFirst);
  EXPECT_EQ(c.bt, 0);
  EXPECT_EQ(c.et, 0);
  EXPECT_FALSE(c.power || c.airflow || c.drumSpeed || c.pressure);
  // With no blocks at all the temperatures still come out as 0.
  EXPECT_EQ(map_channels({}, AirflowKeyOrder::AirflowFirst).bt, 0);
}

// The rate is the difference per second times 60, limited to 100 either way: (203 - 200) / 4 * 60
// = 45, while 2 degrees in 1 s would be 120 and gives 100. A dt of exactly 0.5 s already counts as
// too short, and a previous value of 0 or below as no reading.
TEST(RateOfRise, Table) {
  struct Case {
    double value, previous, dt_s, ror;
  };
  const Case cases[] = {
      {201, 200, 1.0, 60},      // 1 degree in 1 s
      {202, 200, 1.0, 100},     // 120 limited
      {100, 200, 1.0, -100},    // limited below
      {210, 200, 0.5, 0},       // dt not above 0.5
      {210, 200, 0.4, 0},
      {210, 0, 2.0, 0},         // no previous reading
      {210, -5, 2.0, 0},
      {203, 200, 4.0, 45},      // dt spanning failed polls
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " after " << c.previous << " in " << c.dt_s << " s");
    EXPECT_DOUBLE_EQ(rate_of_rise(c.value, c.previous, c.dt_s), c.ror);
  }
  // The limits do not turn NaN into a number.
  EXPECT_TRUE(std::isnan(rate_of_rise(kNaN, 200, 1.0)));
}

// The counter goes 1, 1, 2, 3 over the polls after the valid one. The lukewarm poll neither adds
// to it nor clears it, so the zeros need not be consecutive.
TEST(Plausibility, ZeroTemperaturesAfterValidReadingsEndTheReaderOnTheThird) {
  ReaderSignalState state;
  const auto out = run(state, {{temps(180, 190), 0},
                               {temps(0, 0), 1},
                               {temps(20, 30), 2},  // between 0 and 50: counter unchanged
                               {temps(0, 0), 3},
                               {temps(0, 0), 4}});
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[3].verdict, SignalVerdict::Emit);
  EXPECT_EQ(out[4].verdict, SignalVerdict::DataLost);
}

// Zeros count only once a temperature above 50 has been seen. This keeps a machine that reports 0
// from the start connected, however many polls go by.
TEST(Plausibility, NeverValidMeansZerosAreFine) {
  ReaderSignalState state;
  std::vector<Poll> polls;
  for (int i = 0; i < 10; ++i) polls.push_back({temps(0, 0), double(i)});
  polls.push_back({temps(50, 50), 10});  // exactly 50 is not valid
  polls.push_back({temps(0, 0), 11});
  polls.push_back({temps(0, 0), 12});
  polls.push_back({temps(0, 0), 13});
  const auto out = run(state, polls);
  ASSERT_EQ(out.size(), polls.size());
  EXPECT_EQ(out.back().verdict, SignalVerdict::Emit);
  EXPECT_FALSE(state.valid_readings);
}

// The zero rule and the garbage rule feed one counter, and the verdict names the rule that brought
// it to 3. Garbage means an auxiliary value below -1000 or above 10000 while both temperatures are
// 0, and it counts even if no valid reading came before.
TEST(Plausibility, GarbageRules) {
  struct Case {
    const char* name;
    std::vector<Poll> polls;
    SignalVerdict last;
    std::size_t count;
  };
  ChannelValues power_high = temps(0, 0);
  power_high.power = 20000;
  ChannelValues drum_low = temps(0, 0);
  drum_low.drumSpeed = -5000;
  ChannelValues at_bounds = temps(0, 0);
  at_bounds.pressure = 10000;
  at_bounds.airflow = -1000;
  ChannelValues nan_aux = temps(0, 0);
  // Both range comparisons are false for NaN, so it does not count as garbage.
  nan_aux.power = kNaN;
  // One temperature other than 0 is enough to switch the garbage rule off, however wild the power
  // value.
  ChannelValues warm_garbage = temps(30, 0);
  warm_garbage.power = 20000;

  const Case cases[] = {
      // zero rule to 2, garbage rule to 3 in the same poll
      {"valid then zero+garbage", {{temps(180, 0), 0}, {temps(0, 0), 1}, {power_high, 2}}, SignalVerdict::Garbage, 3},
      {"garbage without valid readings", {{drum_low, 0}, {drum_low, 1}, {drum_low, 2}}, SignalVerdict::Garbage, 3},
      {"bounds are strict", {{at_bounds, 0}, {at_bounds, 1}, {at_bounds, 2}, {at_bounds, 3}}, SignalVerdict::Emit, 4},
      {"NaN is never out of range", {{nan_aux, 0}, {nan_aux, 1}, {nan_aux, 2}}, SignalVerdict::Emit, 3},
      {"only with both temperatures 0", {{warm_garbage, 0}, {warm_garbage, 1}, {warm_garbage, 2}}, SignalVerdict::Emit, 3},
      // Without the reset the fourth poll would reach 4; after it, the zero
      // and garbage rules each count once: 2.
      {"a hot poll resets the count", {{drum_low, 0}, {drum_low, 1}, {temps(60, 0), 2}, {drum_low, 3}},
       SignalVerdict::Emit, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderSignalState state;
    const auto out = run(state, c.polls);
    ASSERT_EQ(out.size(), c.count);
    EXPECT_EQ(out.back().verdict, c.last);
  }
}

// A reading more than 30 % away from the last emitted level is held once and accepted if the next
// one agrees with it. 270 after 200 is 35 % off, so 200 is repeated; 272 confirms it, but 400 does
// not and becomes a new suspect. Readings of 0 and levels of 50 or below skip the filter, so 50 to
// 90 passes at once.
TEST(SpikeFilter, SingleSpikeHeldNewLevelAccepted) {
  struct Case {
    const char* name;
    std::vector<double> readings;
    std::vector<double> emitted;
  };
  const Case cases[] = {
      {"one-poll spike is held", {200, 270, 201}, {200, 200, 201}},
      {"a confirmed new level is accepted", {200, 270, 272, 275}, {200, 200, 272, 275}},
      {"a charge drop is accepted on the second reading", {200, 120, 118, 121}, {200, 200, 118, 121}},
      {"two different spikes in a row are both held", {200, 270, 400, 205}, {200, 200, 200, 205}},
      {"a reading of 0 passes", {200, 0, 200}, {200, 0, 200}},
      {"no filtering from a level of 50", {50, 90, 91}, {50, 90, 91}},
      {"within 30 % passes", {100, 129, 100}, {100, 129, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderSignalState state;
    for (std::size_t i = 0; i < c.readings.size(); ++i) {
      const auto out = process_signal(state, temps(c.readings[i], 0), double(i));
      // Bean and air are both 0 in one poll of the zero case; that single count stays below three,
      // so the reader goes on.
      ASSERT_EQ(out.verdict, SignalVerdict::Emit);
      EXPECT_EQ(out.channels.bt, c.emitted[i]) << "poll " << i;
    }
  }
}

// Air at 400 is twice its level and is held, while the bean reading of the same poll passes.
TEST(SpikeFilter, EtIsFilteredIndependently) {
  ReaderSignalState state;
  process_signal(state, temps(200, 200), 0);
  const auto out = process_signal(state, temps(201, 400), 1);
  EXPECT_EQ(out.channels.bt, 201);
  EXPECT_EQ(out.channels.et, 200);
}

// The rates compare emitted values, not raw ones. Against the raw 300 the last poll would show a
// fall; against the held 201 it is a rise.
TEST(RateOfRise, FollowsFilteredValuesAndEmittedTimes) {
  ReaderSignalState state;
  auto first = process_signal(state, temps(200, 150), 0.0);
  EXPECT_EQ(first.ror, 0);  // the first point has nothing before it
  EXPECT_EQ(first.air_ror, 0);

  auto close = process_signal(state, temps(201, 151), 0.4);
  EXPECT_EQ(close.ror, 0);  // too close to the last point

  // The close poll at 0.4 s was emitted too, so the time step here is 1.0 s and the rate of 0
  // comes from the held value, not from the time limit.
  auto spike = process_signal(state, temps(300, 151), 1.4);
  EXPECT_EQ(spike.channels.bt, 201);
  EXPECT_EQ(spike.ror, 0);  // the held value did not move

  // 260 is within reach of the suspect 300, so it confirms the jump, and the newer reading is the
  // one emitted.
  auto confirmed = process_signal(state, temps(260, 152), 2.4);
  EXPECT_EQ(confirmed.channels.bt, 260);
  EXPECT_EQ(confirmed.ror, 100);  // (260 - 201) / 1 s * 60, limited
  EXPECT_DOUBLE_EQ(confirmed.air_ror, 60);
}

// NaN is neither above 50 nor equal to 0, so it cannot mark the readings as valid or count towards
// the zero rule, and it is passed on as it came.
TEST(ReaderSignal, NaNTemperatureIsNeitherValidNorZero) {
  ReaderSignalState state;
  const auto out = process_signal(state, temps(kNaN, 0), 1.0);
  EXPECT_EQ(out.verdict, SignalVerdict::Emit);
  EXPECT_TRUE(std::isnan(out.channels.bt));
  EXPECT_FALSE(state.valid_readings);
}

}  // namespace
}  // namespace brimvale
