/*
 * Lays out a parent's address block: the parent itself, then maxRouters blocks of
 * blockSize(parentDepth) addresses, then its end devices.
 */
#include "TreeAddress.h"

bool TreeAddress::canHaveChildren(int depth)
{
    return depth >= 0 && depth < maxDepth;
}

quint16 TreeAddress::routerChild(quint16 parent, int parentDepth, int k)
{
    // Release builds skip this check, so callers must keep to it.
    Q_ASSERT(canHaveChildren(parentDepth) && k >= 0 && k < maxRouters);
    return quint16(parent + 1 + k * blockSize(parentDepth));
}

quint16 TreeAddress::endDeviceChild(quint16 parent, int parentDepth, int n)
{
    Q_ASSERT(canHaveChildren(parentDepth) && n >= 0 && n < maxEndDevices);
    return quint16(parent + maxRouters * blockSize(parentDepth) + 1 + n);
}
