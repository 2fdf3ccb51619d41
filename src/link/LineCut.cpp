/*
 * Gives each cut status a fixed name; values outside the enum read "dropped".
 */
#include "link/LineCut.h"

const char* LineCut::statusName(Status status)
{
    switch (status) {
    case Ok:
        return "ok";
    case BadFcs:
        return "bad-fcs";
    case Unknown:
        return "unknown";
    case Dropped:
        return "dropped";
    }
    return "dropped";
}
