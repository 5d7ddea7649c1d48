# The Windows package: see the windows-zip rule of the Makefile.
