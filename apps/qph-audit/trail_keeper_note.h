#pragma once

#include <ostream>
#include <string>

// "FILE: kept by the panel's own account (mara), which could rewrite it and compute every hash
// again: the chain cannot show a rewrite" for a trail the trail service does not keep alone
// (runtime/audit/trail_keeper.h); nothing for one it does.
void sayKeeper(std::ostream &out, const std::string &file);
