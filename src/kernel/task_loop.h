// The run loop of a module's task (its TaskRun), on the scheduler's answers.
#pragma once
#include "kernel/module.h"

// Reason a run ends with on an answer of SykGo that no task knows.
constexpr int SYC_UNKNOWN_GO = 48;

// Runs the task until the scheduler pauses it: the task's status then.
// Standard mode: one turn of standard(task, data); pass mode: the output
// flushed; any other answer ends the run (SYC_UNKNOWN_GO) with a level-4
// message from source.
int SykTaskLoop(SycTask* task, const char* source, void (*standard)(SycTask* task, void* data), void* data);
