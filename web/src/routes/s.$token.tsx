import { createRoute } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { Route as rootRoute } from "./__root";
import { placeholder } from "./guards";

// A shared view, shown without the app's frame.
export const Route = createRoute({
  getParentRoute: () => rootRoute,
  path: "s/$token",
  component: placeholder(m.title_shared),
});
