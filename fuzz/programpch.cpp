// The unit that precompiles programpch.h for the fuzz targets and benchmarks.
