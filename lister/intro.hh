#pragma once
#include "lister/lister_context.hh"

// Place for the unexpected-error report.
constexpr int LetterStartPlace = 110;

// The intro screen: upper case on, the nine messages, then the prompt.
ListerPhase Intro(ListerContext& ctx);
// The intro prompt alone, with the messages left standing.
ListerPhase IntroPrompt(ListerContext& ctx);
// Starts the letter program in place of the lister: QRVMAIL, then
// B:QRVMAIL. Returns only when neither could be started.
ListerPhase StartLetterProgram(ListerContext& ctx);
