// Tests may include anything.
#include <QTest>

#include "app/Main.cpp"
