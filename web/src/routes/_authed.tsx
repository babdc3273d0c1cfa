// The signed-in screens: visitors without a session are sent to sign in and come back after.
import { createRoute, redirect } from "@tanstack/react-router";
import { Route as rootRoute } from "./__root";

export const Route = createRoute({
  getParentRoute: () => rootRoute,
  id: "_authed",
  beforeLoad: ({ context, location }) => {
    if (!context.me) throw redirect({ to: "/sign-in", search: { redirect: location.href } });
  },
});
