// The setup compiler in-process: the lexer, the parser and the statements
// over a setup file held in memory, against a ROM that answers every request
// with success and keeps no log, so the figures are the compiler's own.
//
//   compiler_bench [benchmark flags] [FILE...]
//
// Two benchmarks per FILE: compile/<file name>, the whole compile, and
// lex/<file name>, the lexer alone. Without files, the generated files of
// 1 000, 100 000 and 1 000 000 statements. Bytes/s is the file's size; items/s
// its setting statements (set requests that reached the ROM) for compile/,
// its tokens for lex/.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/setup_text.h"
#include "platform/dos.h"
#include "platform/rom_bios.h"
#include "rom/setup_abi.h"
#include "setup/brendax.h"
#include "setup/lexer.h"
#include "setup/parser.h"
#include "setup/rom_service.h"

namespace {

// DOS with one text file, already in memory, and a heap. The compile never
// ends the run on a valid file, so an exit means the benchmark is broken.
class MemoryDos : public platform::Dos {
  public:
    explicit MemoryDos(std::string_view text) : text_(text) {}

    int argCount() const override { return 1; }
    std::string_view arg(int) const override { return "BRENDAX"; }
    void writeOut(std::string_view) override {}
    void writeErr(std::string_view text) override { errors_ += text.size(); }
    platform::LineStatus readLine(char*, std::size_t, std::size_t& length) override {
        length = 0;
        return platform::LineStatus::EndOfInput;
    }
    int openText(std::string_view) override {
        position_ = 0;
        return 0;
    }
    std::size_t readText(int, char* buffer, std::size_t size) override {
        std::size_t n = std::min(size, text_.size() - position_);
        std::memcpy(buffer, text_.data() + position_, n);
        position_ += n;
        return n;
    }
    int openRecords(std::string_view, int&) override { return platform::IO_FILE_NOT_FOUND; }
    int fileSize(int, uint32_t&) override { return platform::IO_FILE_NOT_OPEN; }
    int seekRecord(int, uint32_t) override { return platform::IO_FILE_NOT_OPEN; }
    int readRecords(int, uint8_t*, uint32_t, uint32_t&) override {
        return platform::IO_FILE_NOT_OPEN;
    }
    int close(int) override { return platform::IO_OK; }
    int createNew(std::string_view, int&) override { return platform::IO_ACCESS_DENIED; }
    int writeFile(int, const uint8_t*, uint32_t, uint32_t&) override {
        return platform::IO_FILE_NOT_OPEN;
    }
    int commitFile(int) override { return platform::IO_FILE_NOT_OPEN; }
    int renameFile(std::string_view, std::string_view) override {
        return platform::IO_FILE_NOT_FOUND;
    }
    int deleteFile(std::string_view) override { return platform::IO_FILE_NOT_FOUND; }
    void onBreak(BreakCleanup, void*) override {}
    void programSegments(uint16_t& code, uint16_t& data) override { code = data = 0x1000; }
    void* heapAlloc(std::size_t bytes) override {
        blocks_.push_back(std::make_unique<uint8_t[]>(bytes == 0 ? 1 : bytes));
        return blocks_.back().get();
    }
    void heapFree(void*) override {}
    // The compile takes no DOS memory blocks.
    int allocBlock(uint32_t, uint16_t&) override { return -1; }
    void copyToBlock(rom::RealAddress, const uint8_t*, std::size_t) override {}
    void copyFromBlock(rom::RealAddress, uint8_t*, std::size_t) override {}
    [[noreturn]] void exit(int code) override {
        std::fprintf(stderr, "compiler_bench: the compile ended the run with code %d\n", code);
        std::abort();
    }

    std::size_t errorBytes() const { return errors_; }

  private:
    std::string_view text_;
    std::size_t position_ = 0;
    std::size_t errors_ = 0;
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
};

// A ROM whose setup service says yes to everything: user information with
// the factory card's 32 bytes, every set request taken, nothing kept.
class QuietRom : public platform::RomBios {
  public:
    uint8_t readByte(rom::RealAddress) override { return 0xFF; }

    void farCall(rom::RealAddress, uint16_t cx, uint16_t bx) override {
        uint8_t* request = resolve(rom::RealAddress{cx, bx});
        if (request == nullptr) {
            return;
        }
        uint16_t function = rom::getWord(request + rom::REQUEST_FUNCTION);
        if (function == rom::SETUP_FN_IDENTIFY) {
            request[rom::REQUEST_ITEM] = rom::SETUP_PROBE_REPLY;
        } else if (function == rom::SETUP_FN_QUERY_ITEM) {
            rom::putWord(request + rom::REQUEST_VALUE, 32);
        } else if (function == rom::SETUP_FN_SET_ITEM) {
            ++setRequests;
        }
        rom::putWord(request + rom::REQUEST_STATUS, rom::SETUP_STATUS_OK);
    }

    rom::RealAddress addressOf(const void* block, std::size_t size) override {
        for (const Block& b : blocks_) {
            if (b.start == block) {
                return b.address;
            }
        }
        rom::RealAddress address{uint16_t(0x1000 + 0x100 * blocks_.size()), 0};
        blocks_.push_back(Block{static_cast<const uint8_t*>(block), size, address});
        return address;
    }

    uint64_t setRequests = 0;

  private:
    struct Block {
        const uint8_t* start;
        std::size_t size;
        rom::RealAddress address;
    };
    uint8_t* resolve(rom::RealAddress address) {
        for (const Block& b : blocks_) {
            if (b.address.segment == address.segment && address.offset < b.size) {
                // The program's own block, which it handed over for writing.
                return const_cast<uint8_t*>(b.start) + address.offset;
            }
        }
        return nullptr;
    }
    std::vector<Block> blocks_;
};

// A fresh run state over the file, with the file handed to the lexer.
struct FreshRun {
    explicit FreshRun(std::string_view text) : dos(text), b(dos, rom) {
        setup::setLexerInput(b.lexer, dos.openText("bench.setup"));
    }
    MemoryDos dos;
    QuietRom rom;
    setup::Brendax b;
};

// Each iteration compiles the whole file from a fresh run state. A file that
// does not compile cleanly, or whose set requests are not its statements,
// would measure the wrong thing: the benchmark reports it instead.
void compile(benchmark::State& state, const std::string* text) {
    int64_t expected = bench::statedStatementCount(*text);
    uint64_t statements = 0;
    for (auto _ : state) {
        FreshRun run(*text);
        setup::queryUserInformationSupport(run.b);
        uint16_t result = setup::parseSetupFile(run.b);
        if (result != 0 || run.b.validParametersFound == 0 || run.dos.errorBytes() != 0) {
            state.SkipWithError("the file did not compile cleanly");
            break;
        }
        statements = run.rom.setRequests;
        if (expected >= 0 && statements != uint64_t(expected)) {
            state.SkipWithError("the file's statements did not all reach the ROM");
            break;
        }
        benchmark::DoNotOptimize(run.b.validParametersFound);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text->size()));
    state.SetItemsProcessed(int64_t(state.iterations() * statements));
}

// The lexer alone, every token up to END_OF_INPUT: how much of the
// compiler's time is the scanning.
void lex(benchmark::State& state, const std::string* text) {
    uint64_t tokens = 0;
    for (auto _ : state) {
        FreshRun run(*text);
        tokens = 0;
        while (setup::yylex(run.b.lexer) != setup::END_OF_INPUT) {
            ++tokens;
        }
        if (run.dos.errorBytes() != 0) {
            state.SkipWithError("the file did not scan cleanly");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * text->size()));
    state.SetItemsProcessed(int64_t(state.iterations() * tokens));
}

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "compiler_bench: cannot read %s\n", path);
        std::exit(2);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<std::pair<std::string, std::unique_ptr<std::string>>> files;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::size_t slash = name.rfind('/');
        files.emplace_back(slash == std::string::npos ? name : name.substr(slash + 1),
                           std::make_unique<std::string>(readFile(argv[i])));
    }
    if (files.empty()) {
        for (uint32_t n : {1000u, 100000u, 1000000u}) {
            std::string name = "s";
            name.append(std::to_string(n)).append(".setup");
            files.emplace_back(name, std::make_unique<std::string>(bench::makeSetupText(n)));
        }
    }
    for (auto& [name, text] : files) {
        std::string compileName = "compile/";
        compileName.append(name);
        benchmark::RegisterBenchmark(compileName.c_str(), compile, text.get())
            ->Unit(benchmark::kMillisecond);
        std::string lexName = "lex/";
        lexName.append(name);
        benchmark::RegisterBenchmark(lexName.c_str(), lex, text.get())
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
