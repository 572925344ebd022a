// The two builds of BRENDAX, ZIRL and Q24ROM that every end-to-end test
// runs: the host build, and the real-mode build (BRENDAX.EXE, ZIRL.EXE,
// Q24ROM.EXE) in the CPU emulator on the same simulated card through cardrun. A test takes the
// build as a GoogleTest value parameter (alone, or first in a tuple with its own case) and hands
// its launches to onBuild.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>

#include "support/child_program.h"

namespace testing_support {

struct ProgramBuild {
    const char* name;
    bool realMode;
};

inline const ProgramBuild HOST_BUILD{"Host", false};
inline const ProgramBuild REAL_MODE_BUILD{"RealMode", true};
inline const ProgramBuild BUILDS[] = {HOST_BUILD, REAL_MODE_BUILD};

inline void PrintTo(const ProgramBuild& build, std::ostream* os) {
    *os << build.name;
}

// Why a test of the real-mode build is skipped: the card's build, made once
// by the dos preset, is not in the folder that this build takes it from.
inline const std::string NO_REAL_MODE_BUILD =
    "the card's build (BRENDAX.EXE, ZIRL.EXE, Q24ROM.EXE) is not in " DOS_BUILD_DIR
    ": make it first with cmake --preset dos && cmake --build --preset dos";

inline bool realModeBuilt() {
    return std::filesystem::exists(BRENDAX_EXE_PATH) && std::filesystem::exists(ZIRL_EXE_PATH) &&
           std::filesystem::exists(Q24ROM_EXE_PATH);
}

// `launch` as `build` runs it. The real-mode build runs the program's
// executable through cardrun, with --check-segments unless the test's cost
// forbids it. Launches of anything but the three programs stay as they are.
inline Launch onBuild(const ProgramBuild& build, Launch launch, bool checkSegments = true) {
    if (!build.realMode) {
        return launch;
    }
    const char* exe = launch.program == BRENDAX_PATH  ? BRENDAX_EXE_PATH
                      : launch.program == ZIRL_PATH   ? ZIRL_EXE_PATH
                      : launch.program == Q24ROM_PATH ? Q24ROM_EXE_PATH
                                                      : nullptr;
    if (exe == nullptr) {
        return launch;
    }
    std::vector<std::string> args;
    if (checkSegments) {
        args.push_back("--check-segments");
    }
    args.push_back(exe);
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    launch.program = CARDRUN_PATH;
    launch.args = std::move(args);
    return launch;
}

// A test over the builds: Param is ProgramBuild, or a tuple whose first
// element is. The real-mode build is skipped, saying why, where the card's
// compiler could not make it.
template <typename Param>
class EachBuild : public testing::TestWithParam<Param> {
  protected:
    const ProgramBuild& build() const {
        if constexpr (std::is_same_v<Param, ProgramBuild>) {
            return this->GetParam();
        } else {
            return std::get<0>(this->GetParam());
        }
    }
    void SetUp() override {
        if (build().realMode && !realModeBuilt()) {
            GTEST_SKIP() << NO_REAL_MODE_BUILD;
        }
    }
};

// Test names: the build, then the case's own name when there is one.
inline std::string buildName(const testing::TestParamInfo<ProgramBuild>& info) {
    return info.param.name;
}
template <typename Case>
std::string buildAndCaseName(const testing::TestParamInfo<std::tuple<ProgramBuild, Case>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

}  // namespace testing_support
