// A text box that shows a whole number the window holds. The window sets the number and the box
// shows it; a text the user puts into the box is read when the number is asked for, with the
// check every typed number gets (checkedIntOrZero), so a typing mistake is found at the same
// moment as ever: when the number is used.
#pragma once

class QLineEdit;

class NumberBox {
public:
    // Takes over `edit`, which shows `value`.
    NumberBox(QLineEdit* edit, int value);

    QLineEdit* edit() const { return edit_; }
    // The number, or the typed text read as a number (0 when it fails the check; a text that
    // passes the check but is no whole number raises the conversion error).
    int value() const;
    // Holds and shows `value`.
    void setValue(int value);

private:
    QLineEdit* edit_;
    int value_;
    bool typed_ = false; // the text was changed by someone else since the last setValue
    bool showing_ = false;
};
