#pragma once

// The receive area's face: fixed-width, whatever the parent widgets ask for.

#include <QFont>

QFont receiveAreaFont();
