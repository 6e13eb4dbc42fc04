#include <gtest/gtest.h>
TEST(SdlBackend, Placeholder) {}
