// Readers of the communication settings in host.a [Communications]: the
// target registers and the pause between transferred blocks or records.
#ifndef QVX_STORE_TARGETNODES_H
#define QVX_STORE_TARGETNODES_H

#include <set>

// The node numbers of TargetNodes (decimal numbers separated by commas),
// read afresh at every call, in ascending order. Numbers outside 1..32 name
// no register and are left out.
std::set<unsigned> ReadTargetNodes();

// Delay in milliseconds, default 10, kept to 0..1000; read once per run.
int CommDelay();

#endif
