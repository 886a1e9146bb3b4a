// CP/M-style programs, assembled by hand, run in process and through skv-z80run.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/z80/z80_cpm.h"

namespace {

std::vector<uint8_t> Hello()
{
    std::vector<uint8_t> p = {
        0x11, 0x09, 0x01, // LD DE,message
        0x0E, 0x09,       // LD C,9
        0xCD, 0x05, 0x00, // CALL 5
        0xC9,             // RET
    };
    for (char ch : std::string("Hello, Z80!\r\n$")) p.push_back((uint8_t)ch);
    return p;
}

// Adds 1..100 into HL and prints it in five decimal digits with function 2.
std::vector<uint8_t> SumAndPrint()
{
    std::vector<uint8_t> p = {
        0x21, 0x00, 0x00,       // 0100 LD HL,0
        0x06, 0x64,             // 0103 LD B,100
        0x16, 0x00,             // 0105 LD D,0
        0x58,                   // 0107 loop: LD E,B
        0x19,                   // 0108 ADD HL,DE
        0x10, 0xFC,             // 0109 DJNZ loop
        0xDD, 0x21, 0x40, 0x01, // 010B LD IX,powers
        0x06, 0x05,             // 010F LD B,5
        0xDD, 0x5E, 0x00,       // 0111 next: LD E,(IX+0)
        0xDD, 0x56, 0x01,       // 0114 LD D,(IX+1)
        0x3E, 0x2F,             // 0117 LD A,'0'-1
        0x3C,                   // 0119 count: INC A
        0xB7,                   // 011A OR A
        0xED, 0x52,             // 011B SBC HL,DE
        0x30, 0xFA,             // 011D JR NC,count
        0x19,                   // 011F ADD HL,DE
        0x5F,                   // 0120 LD E,A
        0x0E, 0x02,             // 0121 LD C,2
        0xCD, 0x05, 0x00,       // 0123 CALL 5
        0xDD, 0x23,             // 0126 INC IX
        0xDD, 0x23,             // 0128 INC IX
        0x10, 0xE5,             // 012A DJNZ next
        0x1E, 0x0A,             // 012C LD E,'\n'
        0xCD, 0x05, 0x00,       // 012E CALL 5
        0xC9,                   // 0131 RET
    };
    p.resize(0x40, 0x00);
    for (uint8_t b : {0x10, 0x27, 0xE8, 0x03, 0x64, 0x00, 0x0A, 0x00, 0x01, 0x00}) p.push_back(b);
    return p;
}

// Copies a string with LDIR, finds its end with CPIR and prints the copy.
std::vector<uint8_t> CopyAndPrint()
{
    std::vector<uint8_t> p = {
        0x21, 0x30, 0x01, // 0100 LD HL,text
        0x11, 0x00, 0x20, // 0103 LD DE,0x2000
        0x01, 0x10, 0x00, // 0106 LD BC,16
        0xED, 0xB0,       // 0109 LDIR
        0x21, 0x00, 0x20, // 010B LD HL,0x2000
        0x01, 0x10, 0x00, // 010E LD BC,16
        0x3E, 0x2E,       // 0111 LD A,'.'
        0xED, 0xB1,       // 0113 CPIR
        0x2B,             // 0115 DEC HL
        0x36, 0x24,       // 0116 LD (HL),'$'
        0x11, 0x00, 0x20, // 0118 LD DE,0x2000
        0x0E, 0x09,       // 011B LD C,9
        0xCD, 0x05, 0x00, // 011D CALL 5
        0xC9,             // 0120 RET
    };
    p.resize(0x30, 0x00);
    for (char ch : std::string("copied by LDIR.xx")) p.push_back((uint8_t)ch);
    return p;
}

std::string RunInProcess(const std::vector<uint8_t> &program, uint64_t *ticks = nullptr)
{
    auto m = std::make_unique<CpmMachine>();
    EXPECT_EQ(CpmLoad(m.get(), program.data(), program.size()), 0);
    CpmRun(m.get(), 10000000);
    EXPECT_TRUE(m->finished);
    if (ticks) *ticks = m->ticks;
    return m->output;
}

TEST(Z80Cpm, ProgramsPrintTheirResults)
{
    uint64_t ticks = 0;
    EXPECT_EQ(RunInProcess(Hello(), &ticks), "Hello, Z80!\r\n");
    // LD DE,nn 10 + LD C,n 7 + CALL 17 + RET 10 + RET 10, and the fetch at 0x0000.
    EXPECT_EQ(ticks, 55u);
    EXPECT_EQ(RunInProcess(SumAndPrint()), "05050\n");
    EXPECT_EQ(RunInProcess(CopyAndPrint()), "copied by LDIR");
}

TEST(Z80Cpm, RunStopsAtTheTickLimitAndContinues)
{
    const std::vector<uint8_t> spin = {0x18, 0xFE}; // JR $
    auto m = std::make_unique<CpmMachine>();
    ASSERT_EQ(CpmLoad(m.get(), spin.data(), spin.size()), 0);
    EXPECT_EQ(CpmRun(m.get(), 1000), 1000u);
    EXPECT_FALSE(m->finished);
    std::vector<uint8_t> hello = Hello();
    ASSERT_EQ(CpmLoad(m.get(), hello.data(), hello.size()), 0);
    EXPECT_EQ(CpmRun(m.get(), 20), 20u);
    CpmRun(m.get(), 1000);
    EXPECT_TRUE(m->finished);
    EXPECT_EQ(m->ticks, 55u);
}

TEST(Z80Cpm, OversizedProgramIsRefused)
{
    std::vector<uint8_t> big(0xFE00, 0);
    auto m = std::make_unique<CpmMachine>();
    EXPECT_EQ(CpmLoad(m.get(), big.data(), big.size()), -1);
}

struct ToolResult {
    int status;
    std::string out, err;
};

std::string ReadAll(const std::string &path)
{
    std::string s;
#ifdef _WIN32
    // The tool's standard streams are text there: each line end it writes is CR LF.
    FILE *f = std::fopen(path.c_str(), "r");
#else
    FILE *f = std::fopen(path.c_str(), "rb");
#endif
    if (!f) return s;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
    std::fclose(f);
    return s;
}

ToolResult RunTool(const std::string &arguments)
{
    std::string dir = ::testing::TempDir();
    std::string out = dir + "z80run.out", err = dir + "z80run.err";
    std::string command = std::string(SKV_Z80RUN_PATH) + " " + arguments + " >" + out + " 2>" + err;
    int status = std::system(command.c_str());
#ifdef _WIN32
    return {status, ReadAll(out), ReadAll(err)}; // the exit code itself
#else
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
#endif
}

std::string WriteProgram(const char *name, const std::vector<uint8_t> &program)
{
    std::string path = ::testing::TempDir() + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(program.data(), 1, program.size(), f);
    std::fclose(f);
    return path;
}

TEST(Z80Cpm, ToolRunsProgramsAndReportsTicks)
{
    ToolResult r = RunTool(WriteProgram("hello.com", Hello()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Hello, Z80!\r\n");
    EXPECT_EQ(r.err, "ticks: 55\n");
    r = RunTool(WriteProgram("sum.com", SumAndPrint()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "05050\n");
}

TEST(Z80Cpm, ToolStopsAtMaxTicksAndRefusesBadArguments)
{
    std::string spin = WriteProgram("spin.com", {0x18, 0xFE});
    ToolResult r = RunTool(spin + " --max-ticks 5000");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ticks: 5000\nskv-z80run: stopped after 5000 ticks without returning to 0\n");
    r = RunTool(spin + " --max-ticks lots");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: skv-z80run FILE.com [--max-ticks N]"), std::string::npos);
    r = RunTool(::testing::TempDir() + "missing.com");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("skv-z80run: cannot read"), std::string::npos);
}

} // namespace
