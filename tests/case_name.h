// Readable names for the cases of a table-driven test: the case's own description.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace fixture {

struct case_name {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        std::string name;
        for (const char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name + "_" + std::to_string(info.index);
    }
};

}  // namespace fixture
