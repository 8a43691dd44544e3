// A watched source's samples: the bound, the per-column decimation against a plain scan,
// which texts count as numbers, and the texts of states.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "jobs/series.h"

namespace vantel {
namespace {

TEST(SeriesTest, BoundDropsTheOldestAndKeepsMinMaxCountOfAll) {
    Series s(L"$OV_PRO", 5);
    for (int i = 0; i < 10; ++i) s.Append(1000 + i, i == 2 ? -100.0 : i);
    s.Append(900, 42);  // earlier than the last: taken at the last one's time

    EXPECT_EQ(s.Size(), 5u);
    EXPECT_EQ(s.Dropped(), 6u);
    EXPECT_EQ(s.Count(), 11u);
    EXPECT_EQ(s.At(0).value, 6);
    EXPECT_EQ(s.At(0).timeMs, 1006);
    EXPECT_EQ(s.At(4).timeMs, 1009);
    EXPECT_EQ(s.Min(), -100.0);  // dropped since, still seen
    EXPECT_EQ(s.Max(), 42.0);
}

Column Scan(const Series& s, std::int64_t from, std::int64_t to, std::size_t columns, std::size_t c) {
    Column col;
    for (std::size_t i = 0; i < s.Size(); ++i) {
        const Sample& x = s.At(i);
        if (x.timeMs < from || x.timeMs >= to) continue;
        if (static_cast<std::size_t>((x.timeMs - from) * static_cast<std::int64_t>(columns) / (to - from)) != c) continue;
        col.any = true;
        if (x.state) {
            if (!col.states) col.firstState = static_cast<std::uint32_t>(x.value);
            col.states = true;
            col.lastState = static_cast<std::uint32_t>(x.value);
        } else {
            col.min = col.numbers ? std::min(col.min, x.value) : x.value;
            col.max = col.numbers ? std::max(col.max, x.value) : x.value;
            col.numbers = true;
        }
    }
    return col;
}

// A bound that is no multiple of the block size and more samples than it holds, so the kept
// samples start inside a block; equal times, gaps, and runs of states between the numbers.
TEST(SeriesTest, DecimateNearestAndBeforeAgreeWithAPlainScan) {
    std::mt19937 rng(7);
    Series s(L"A1", 3001);
    const wchar_t* const states[] = {L"#T1", L"#T2", L"#T3"};
    std::int64_t t = 1'700'000'000'000;
    for (int i = 0; i < 10'000; ++i) {
        t += rng() % 4 == 0 ? 0 : rng() % 5 == 0 ? 40 : 1;
        if (i / 300 % 3 == 0) {  // runs of states wider than a block
            s.AppendState(t, states[i / 37 % 3]);
        } else {
            s.Append(t, static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 8);
        }
    }
    ASSERT_GT(s.Dropped(), 0u);
    const std::int64_t first = s.At(0).timeMs, last = s.At(s.Size() - 1).timeMs;

    struct View {
        std::int64_t from, to;
        std::size_t columns;
    } views[] = {
        {first, last + 1, 1},             // one column over every block
        {first - 500, last + 500, 7},     // wider than the samples
        {first, last, 5},                 // a few whole blocks in each
        {first, last, 30},
        {first + 333, last - 333, 1000},  // ragged ends in every column
        {first + 10, first + 50, 100},    // narrower than a sample per column
    };
    for (const View& v : views) {
        const std::vector<Column> cols = s.Decimate(v.from, v.to, v.columns);
        ASSERT_EQ(cols.size(), v.columns);
        for (std::size_t c = 0; c < v.columns; ++c) {
            const Column want = Scan(s, v.from, v.to, v.columns, c);
            SCOPED_TRACE("columns " + std::to_string(v.columns) + ", column " + std::to_string(c));
            ASSERT_EQ(cols[c].any, want.any);
            ASSERT_EQ(cols[c].numbers, want.numbers);
            if (want.numbers) {
                ASSERT_EQ(cols[c].min, want.min);
                ASSERT_EQ(cols[c].max, want.max);
            }
            ASSERT_EQ(cols[c].states, want.states);
            if (want.states) {
                ASSERT_EQ(cols[c].firstState, want.firstState);
                ASSERT_EQ(cols[c].lastState, want.lastState);
            }
        }
    }

    for (std::int64_t at : {first - 100, first, (first + last) / 2, last - 7, last + 100}) {
        std::int64_t best = s.At(0).timeMs;
        for (std::size_t i = 0; i < s.Size(); ++i) {
            if (std::llabs(s.At(i).timeMs - at) < std::llabs(best - at)) best = s.At(i).timeMs;
        }
        ASSERT_TRUE(s.Nearest(at).has_value());
        EXPECT_EQ(s.Nearest(at)->timeMs, best) << "at " << at;
        std::optional<std::int64_t> before;
        for (std::size_t i = 0; i < s.Size() && s.At(i).timeMs < at; ++i) before = s.At(i).timeMs;
        EXPECT_EQ(s.Before(at).has_value() ? std::optional(s.Before(at)->timeMs) : std::nullopt, before) << "at " << at;
    }
    EXPECT_FALSE(Series(L"leer").Nearest(0).has_value());
}

// A text that changes with every sample (a clock) keeps the texts within their budget: the
// texts of dropped samples go first, then the oldest samples; what is kept reads as it came,
// and the plot's columns still name the right texts.
TEST(SeriesTest, StateTextsStayWithinTheirBudgetAndKeptSamplesKeepTheirTexts) {
    constexpr std::size_t kBudget = 4096;
    Series s(L"$CLOCK", 600, kBudget);
    std::vector<std::wstring> texts;
    std::int64_t t = 1'700'000'000'000;
    for (int i = 0; i < 20'000; ++i) {
        texts.push_back(L"12:00:" + std::to_wstring(i) + L" pad pad pad pad pad");
        if (i % 5 == 0) {
            s.Append(++t, i);
            texts.back().clear();
        } else {
            s.AppendState(++t, texts.back());
        }
        ASSERT_LE(s.StateChars(), kBudget) << i;
    }
    ASSERT_GT(s.Size(), 50u);
    const std::size_t first = texts.size() - s.Size();
    for (std::size_t k = 0; k < s.Size(); ++k) {
        const std::wstring want = texts[first + k].empty() ? std::to_wstring(first + k) : texts[first + k];
        ASSERT_EQ(s.Text(s.At(k)), want) << k;
    }
    const std::int64_t from = s.At(0).timeMs, to = s.At(s.Size() - 1).timeMs + 1;
    const std::vector<Column> cols = s.Decimate(from, to, 7);
    for (std::size_t c = 0; c < cols.size(); ++c) {
        const Column want = Scan(s, from, to, cols.size(), c);
        ASSERT_EQ(cols[c].states, want.states);
        if (!want.states) continue;
        EXPECT_EQ(s.StateText(cols[c].firstState), s.StateText(want.firstState)) << c;
        EXPECT_EQ(s.StateText(cols[c].lastState), s.StateText(want.lastState)) << c;
    }

    Series one(L"$LONG");
    one.AppendState(0, std::wstring(5000, L'x'));
    EXPECT_EQ(one.Text(one.At(0)), std::wstring(Series::kMaxStateChars, L'x') + L"\u2026");
}

TEST(SeriesTest, NumberTakesWholeDecimalAndFloatingTextsOnly) {
    const std::pair<const wchar_t*, double> numbers[] = {
        {L"12", 12}, {L"-3.5", -3.5}, {L" 7 ", 7}, {L"\t+0.25", 0.25}, {L".5", 0.5}, {L"1e3", 1000}, {L"-2.5E-1", -0.25},
    };
    for (const auto& [text, value] : numbers) EXPECT_EQ(Series::Number(text), value) << text;
    for (const wchar_t* text : {L"", L"  ", L"1.5.2", L"#T1", L"TRUE", L"inf", L"nan", L"0x10", L"1 2", L"- 1", L"1e",
                                L".", L"+", L"5%"}) {
        EXPECT_FALSE(Series::Number(text).has_value()) << text;
    }
}

TEST(SeriesTest, StatesKeepTheirTextsAndNumbersTheirShortestForm) {
    Series s(L"$MODE_OP");
    for (const wchar_t* text : {L"#T1", L"TRUE", L" 50 ", L"#T1", L"-3.5", L"0.1"}) s.AppendText(0, text);
    ASSERT_EQ(s.Size(), 6u);
    const wchar_t* shown[] = {L"#T1", L"TRUE", L"50", L"#T1", L"-3.5", L"0.1"};
    for (std::size_t i = 0; i < s.Size(); ++i) EXPECT_EQ(s.Text(s.At(i)), shown[i]);
    EXPECT_EQ(s.StateCount(), 2u);
    EXPECT_EQ(s.At(0).value, s.At(3).value);
    EXPECT_EQ(s.Min(), -3.5);
    EXPECT_EQ(s.Max(), 50.0);
}

}  // namespace
}  // namespace vantel
