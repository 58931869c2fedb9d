// The translation unit that precompiles the test programs' common headers with their own flags.
