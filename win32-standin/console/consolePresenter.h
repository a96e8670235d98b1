// How the Linux program shows itself on a terminal: the status box as one
// line rewritten in place (one line per change when the output is not a
// terminal), message boxes on standard error, dismissed at once.
#pragma once

namespace standin {

void useConsolePresenter();

}  // namespace standin
