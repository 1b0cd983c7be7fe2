// Placeholder until its behaviour is built; the file keeps its name.
// The exported entry points of QuenloParameterHandling.so.
