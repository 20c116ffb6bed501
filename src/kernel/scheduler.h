// The cooperative scheduler: SykGo (what a task does next, and the kernel's
// heartbeat), the loop over ready sets, periodic sets, the handling of a
// set's status, and the execution of the master's requests on the tasks.
#pragma once
#include "kernel/master_msg.h"
#include "kernel/module.h"

// Go answers: 0 read on, 2 flush downstream, 3 return; another task mode
// comes back as it is. No task: the heartbeat only, 0.
int SykGo(SycTask* task);
// Runs until the run flag is cleared.
void SykLoop();
// 1 and the set to run, or 0.
int SykNextSet(int* set);
void SykPeriodic();
// 1 when the first set with tasks, the one that reads the input, is run by
// the loop: active and polled or periodic (a passed or externally scheduled
// set is never run first). 0: the loop would only wait.
int SykCanRun();
// Handles a non-zero status s returned by the first task of set; a status of
// 16 or more (a lost channel) is recorded in syc_kernel.lost.
void SykSetStatus(int set, int s);
// Executes one master message on the tasks; returns the run flag.
int SykExecute(SycMasterMsg* msg);
// The task of a role bit (1, 2, 4, 8), or null.
SycTask* SykRoleTask(int role_bit);
