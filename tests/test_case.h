// Tables of named cases for GoogleTest's parameterised suites, the one way
// the unit tests run a table. A row is a struct with a `const char *name`;
//   INSTANTIATE_TEST_SUITE_P(Cases, Suite, testing::ValuesIn(rows), test_case_name);
// names each test after its row (a testing::Combine after each of its rows,
// joined by "_"), every run of characters other than letters and digits
// made one "_", so a name may be a short description. Names must differ
// after that (GoogleTest refuses the suite otherwise). A failure message
// shows the row's name, not its bytes. A sweep over values inside one case
// (sizes, sample pixels) names its point with SCOPED_TRACE instead.
// Include it where the rows are declared, outside any named namespace: its
// PrintTo shares the unnamed namespace of the file, where GoogleTest finds it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <concepts>
#include <ostream>
#include <string>
#include <tuple>

namespace {

template <class T>
concept test_case_row = requires(const T &row) {
    { row.name } -> std::convertible_to<const char *>;
};

template <test_case_row T>
void PrintTo(const T &row, std::ostream *os) {
    *os << row.name;
}

inline void test_case_name_append(const char *text, std::string *name) {
    bool gap = !name->empty();
    for (const char *c = text; *c; c++) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            if (gap && !name->empty()) *name += '_';
            gap = false;
            *name += *c;
        } else {
            gap = true;
        }
    }
}

struct test_case_namer {
    template <test_case_row T>
    std::string operator()(const testing::TestParamInfo<T> &info) const {
        std::string name;
        test_case_name_append(info.param.name, &name);
        return name;
    }
    template <test_case_row... T>
    std::string operator()(const testing::TestParamInfo<std::tuple<T...>> &info) const {
        std::string name;
        std::apply([&](const T &...rows) { (test_case_name_append(rows.name, &name), ...); },
                   info.param);
        return name;
    }
};

constexpr test_case_namer test_case_name{};

}  // namespace
