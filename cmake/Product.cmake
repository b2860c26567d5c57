# The product's names and version, the one source for both builds: the Linux program sets the
# application's organisation and application names from them (they place the data folder), and
# the Windows version resource is generated from them, where the engine reads the same names back.
set(CALVERA_COMPANY_NAME "Norvale")
set(CALVERA_PRODUCT_NAME "Calvera")
set(CALVERA_INTERNAL_NAME "calvera")
set(CALVERA_VERSION "1.0.2")
set(CALVERA_BUILD_NUMBER 3)

string(REPLACE "." ";" _calvera_version_parts "${CALVERA_VERSION}")
list(GET _calvera_version_parts 0 CALVERA_VERSION_MAJOR)
list(GET _calvera_version_parts 1 CALVERA_VERSION_MINOR)
list(GET _calvera_version_parts 2 CALVERA_VERSION_PATCH)
unset(_calvera_version_parts)
