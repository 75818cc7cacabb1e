// Answers the next modal window of a window test from a timer, for the few
// places where a real exec() cannot be avoided.
#pragma once

#include <functional>

class QWidget;

// Runs inspect on the first modal window that opens, then closes whatever is
// still modal; a deadline of 5 s makes a missing window a failure instead of
// a hang.
void answerNextModal(std::function<void(QWidget*)> inspect);
