#pragma once
// The open and the attached volume project of a Core as a combined reader joins them.
#include "volume/octreedriver/octreedriverhost.h"

class Core;
class OpenProjects;

// The projects' files and a copy of each one's placement as it is now (later moves of the
// projects do not reach the copy, and the copy outlives the projects). False, with `open`
// and `attached` untouched, unless both volume projects are there.
bool GetCoreJoinedProjects(const Core& core, JoinedProject& open, JoinedProject& attached);
bool GetCoreJoinedProjects(const OpenProjects& projects, JoinedProject& open, JoinedProject& attached);
