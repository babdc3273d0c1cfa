// Route components of the account screens, reading their validated search parameters.
import { getRouteApi } from "@tanstack/react-router";
import { DevLoginPage, ForgotPasswordPage, ResetPasswordPage, SignInPage, SignUpPage } from "./auth-pages";

const signInRoute = getRouteApi("/sign-in");
const signUpRoute = getRouteApi("/sign-up");
const resetRoute = getRouteApi("/reset-password");

export function SignInRoute() {
  const search = signInRoute.useSearch();
  return <SignInPage redirect={search.redirect} error={search.error} />;
}

export function SignUpRoute() {
  const search = signUpRoute.useSearch();
  return <SignUpPage redirect={search.redirect} />;
}

export function ForgotRoute() {
  return <ForgotPasswordPage />;
}

export function ResetRoute() {
  const search = resetRoute.useSearch();
  return <ResetPasswordPage token={search.token} error={search.error} />;
}

export function DevLoginRoute() {
  return <DevLoginPage />;
}
