// Owns the precompiled test header; nothing to compile of its own.
