// Seeded cell-cycle samples in the host's export form.
#pragma once
