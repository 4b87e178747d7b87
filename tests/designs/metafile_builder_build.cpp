// The EMF and WMF makers of the reader tests, built into this program too.
#include "readers/metafile_builder.cpp"
