#pragma once

#include "comm/SerialControl.h"

#include <QString>

// 0 when op succeeds, else the number of the CommError it throws.
template <typename Op> int errorOf(Op &&op, QString *detail = nullptr) {
    try {
        op();
    } catch (const CommError &error) {
        if (detail)
            *detail = error.detail;
        return error.number;
    }
    return 0;
}
