#pragma once

// What the user is told of a paste that an area does not take for its
// length (the areas say only how long it was), in the window's language.

#include <QString>

// A paste or drop of `chars` characters into the send area.
QString sendAreaRefusalText(qsizetype chars);
// A paste of `chars` characters into the receive area, which takes `maxChars`.
QString receiveAreaRefusalText(qsizetype chars, qsizetype maxChars);
