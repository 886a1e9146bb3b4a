/*
 * Runs one table of request lines through PortControlParse and compares the command it returns and
 * the request it fills in. Accepted lines come first, then the lines to be refused, so a change to
 * the grammar is a change to the table. The parser takes a line without its newline: one that
 * still has it is refused.
 */
#include "port/tools/control_request.h"

#include <gtest/gtest.h>

// The tick and buttons count for steps alone; the other rows carry zeros that are not compared.
struct GrammarCase {
    const char *line;
    int command;
    uint64_t tick;
    uint16_t buttons;
};

TEST(ControlRequest, Grammar)
{
    // Members may change places, with spaces and tabs around them and a carriage return at the
    // end. Buttons are ORed into a mask: "b" 0x20 and "coin" 0x1000 give 0x1020, and "a" twice
    // stays 0x10. A step needs both tick and buttons, an observe takes neither, and a repeated or
    // unknown member is refused. A tick is plain decimal up to 18446744073709551615: one more is
    // refused rather than wrapped to 0, and so is a leading zero, a sign, a fraction or an
    // exponent.
    const GrammarCase cases[] = {
        {"{\"cmd\":\"observe\"}", CONTROL_OBSERVE, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":0,\"buttons\":[]}", CONTROL_STEP, 0, 0},
        {"{\"tick\":7,\"buttons\":[\"left\"],\"cmd\":\"step\"}", CONTROL_STEP, 7, 0x4},
        {"{\"buttons\":[\"up\",\"down\",\"left\",\"right\",\"a\",\"b\",\"c\",\"start\",\"coin\"],\"cmd\":\"step\","
         "\"tick\":1}",
         CONTROL_STEP, 1, 0x117F},
        {"{\"cmd\":\"step\",\"tick\":3,\"buttons\":[\"a\",\"a\"]}", CONTROL_STEP, 3, 0x10},
        {" \t{ \"cmd\" \t: \"step\" , \"tick\" : 18446744073709551615 ,\"buttons\" : [ \"b\" , \"coin\" ] } \t\r",
         CONTROL_STEP, UINT64_MAX, 0x1020},
        {"{\"cmd\":\"observe\"}\r", CONTROL_OBSERVE, 0, 0},
        {"", CONTROL_BAD, 0, 0},
        {"{}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"observe\",}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"observe\",\"cmd\":\"observe\"}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"observe\",\"tick\":0}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"observe\",\"buttons\":[]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":0}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"buttons\":[]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":0,\"buttons\":[],\"tick\":0}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":0,\"buttons\":[\"a\",]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":0,\"buttons\":[,]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":0,\"buttons\":[\"p2.up\"]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":0,\"buttons\":[\"test\"]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":0,\"buttons\":[\"service\"]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":0,\"buttons\":[\"\"]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":0,\"buttons\":[\"abcdefghijklmnop\"]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":0,\"buttons\":[\"A\"]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":0,\"buttons\":\"a\"}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":01,\"buttons\":[]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":-1,\"buttons\":[]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":+1,\"buttons\":[]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":1.0,\"buttons\":[]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":1e3,\"buttons\":[]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":18446744073709551616,\"buttons\":[]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":99999999999999999999,\"buttons\":[]}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"step\",\"tick\":\"1\",\"buttons\":[]}", CONTROL_BAD, 0, 0},
        {"{\"CMD\":\"observe\"}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"OBSERVE\"}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"look\"}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"obs\\u0065rve\"}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"observe\",\"extra\":1}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"observe\"}x", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"observe\"}{\"cmd\":\"observe\"}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"observe\"} \n", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"observe\"", CONTROL_BAD, 0, 0},
        {"{\"cmd\" \"observe\"}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":\"observe\" \"tick\":0}", CONTROL_BAD, 0, 0},
        {"{'cmd':'observe'}", CONTROL_BAD, 0, 0},
        {"{\"cmd\":observe}", CONTROL_BAD, 0, 0},
        {"\v{\"cmd\":\"observe\"}", CONTROL_BAD, 0, 0},
        {"[{\"cmd\":\"observe\"}]", CONTROL_BAD, 0, 0},
    };
    for (const GrammarCase &c : cases) {
        ControlRequest r;
        // A wrong command ends the test here, since the other fields would then mean nothing; the
        // line is printed because the rows have no names.
        ASSERT_EQ(PortControlParse(c.line, &r), c.command) << c.line;
        // The command is filled in on a refusal too, so the field and the result must agree.
        EXPECT_EQ(r.command, c.command) << c.line;
        if (c.command != CONTROL_STEP) continue;
        EXPECT_EQ(r.tick, c.tick) << c.line;
        EXPECT_EQ(r.buttons, c.buttons) << c.line;
    }
}
