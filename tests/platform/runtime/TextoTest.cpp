// The text helpers every layer shares.
#include "platform/runtime/Texto.h"

#include <gtest/gtest.h>

using namespace platform::runtime;

// Every UTF-16 unit is a control character exactly when Unicode says so.
TEST(Texto, EsControlEsLaCategoriaDeControl) {
    for (char32_t u = 0; u <= 0xffff; ++u) {
        const QChar c(static_cast<char16_t>(u));
        ASSERT_EQ(EsControl(c), c.category() == QChar::Other_Control) << std::hex << uint32_t(u);
    }
}
