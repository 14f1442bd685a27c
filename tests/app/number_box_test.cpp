// A box that shows a number the window holds: what the window sets is the number, what the user
// types is read with the numeric check when the number is used.
#include "base/errors.h"
#include "widgets/number_box.h"

#include <QLineEdit>
#include <gtest/gtest.h>

TEST(NumberBox, HoldsWhatTheWindowSetsAndReadsWhatTheUserTypes) {
    QLineEdit edit;
    NumberBox box(&edit, 0);
    EXPECT_EQ(edit.text(), "0");
    box.setValue(125);
    EXPECT_EQ(edit.text(), "125");
    EXPECT_EQ(box.value(), 125);

    struct Case {
        const char* typed;
        int value;
    };
    const Case cases[] = {{"40", 40}, {"", 0}, {"abc", 0}}; // a text failing the check is 0
    for (const Case& c : cases) {
        edit.setText(c.typed);
        EXPECT_EQ(box.value(), c.value) << c.typed;
    }
    // A text that passes the check but is no whole number is found when the number is used.
    edit.setText("1,5");
    EXPECT_THROW((void)box.value(), fringel::ConversionError);
    // The window's next number replaces what was typed.
    box.setValue(9);
    EXPECT_EQ(box.value(), 9);
    EXPECT_EQ(edit.text(), "9");
}
