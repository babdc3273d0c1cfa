import { createRoute, redirect } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

// The old address of an opening.
export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "pulls/$pullId",
  beforeLoad: ({ params }) => {
    throw redirect({ to: "/openings/$openingId", params: { openingId: params.pullId } });
  },
});
