namespace vestra { void InstallInterruptHandler(); }
