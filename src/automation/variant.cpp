// Placeholder until its behaviour is built; the file keeps its name.
#include "automation/variant.h"
