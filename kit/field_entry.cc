#include "kit/kit.hh"

// Filled in next.
void EnterField(Kit& kit) {
    kit.call.reply = " ";
    kit.call.value = 0;
    kit.call.outcome = outcome::Empty;
    kit.call.defaultText.clear();
}
