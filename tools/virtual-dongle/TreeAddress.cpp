#include "TreeAddress.h"

int TreeAddress::blockSize(int depth)
{
    if (depth < 0 || depth >= maxDepth)
        return 0;
    int power = 1;
    for (int i = 0; i < maxDepth - depth - 1; ++i)
        power *= maxRouters;
    return (1 + maxChildren - maxRouters - maxChildren * power) / (1 - maxRouters);
}

bool TreeAddress::canHaveChildren(int depth)
{
    return depth >= 0 && depth < maxDepth;
}

quint16 TreeAddress::routerChild(quint16 parent, int parentDepth, int k)
{
    Q_ASSERT(canHaveChildren(parentDepth) && k >= 0 && k < maxRouters);
    return quint16(parent + 1 + k * blockSize(parentDepth));
}

quint16 TreeAddress::endDeviceChild(quint16 parent, int parentDepth, int n)
{
    Q_ASSERT(canHaveChildren(parentDepth) && n >= 0 && n < maxEndDevices);
    return quint16(parent + maxRouters * blockSize(parentDepth) + 1 + n);
}
