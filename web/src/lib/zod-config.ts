// Imported before anything that builds a schema. The content security policy forbids eval;
// without this zod probes for it while building object schemas and leaves a policy violation
// in the program's log on every start.
import { z } from "zod";

z.config({ jitless: true });
