#pragma once
// Steps the tmux tests share: waiting for a row, and the lister's way to its
// first name prompt and through it.
#include <gtest/gtest.h>

#include <string>

#include "tmux_session.hh"

// Waits until row `n` reads `text` (trailing blanks cut).
inline ::testing::AssertionResult RowBecomes(TmuxSession& s, int n, const std::string& text) {
    if (s.waitUntil([&](const std::string&) { return s.row(n) == text; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << n << " is \"" << s.row(n) << "\", not \""
                                         << text << "\"\n"
                                         << s.screen();
}

// `text` centred on a row as the kit's messages are.
inline std::string Centred(const std::string& text) {
    return std::string((80 - text.size() + 1) / 2 - 1, ' ') + text;
}

// From the lister's intro screen, with the options as they are, to the name
// prompt of the first program on `drive`.
inline void ToTheNamePrompt(TmuxSession& s, const char* drive) {
    ASSERT_TRUE(s.waitFor("for Maillist/Donation assistance [.]")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Change any Options?")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Enter Address of Drive containing Programs")) << s.screen();
    s.sendKeys({drive, "Enter"});
    ASSERT_TRUE(s.waitFor("Enter Source Program Name No. 1")) << s.screen();
}

// At the first name prompt: `name` with the default first and last lines,
// and the end of the list, which starts the listing.
inline void ListOneProgram(TmuxSession& s, const std::string& name) {
    s.sendText(name);
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Enter Beginning Line No.")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Enter Ending Line No.")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("Enter Source Program Name No. 2")) << s.screen();
    s.sendKeys({"Enter"});
}
