/*
 * Throws a derived exception and catches it by its base, where the message and the runtime type
 * must survive.
 */
#include "platform/Exception.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Exception, DerivedClassesCarryTheMessageAndCatchAsBase) {
    try {
        throw EConvertError("'x' is not a valid integer value");
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid integer value");
        EXPECT_NE(dynamic_cast<const EConvertError*>(&e), nullptr);
    }
}
