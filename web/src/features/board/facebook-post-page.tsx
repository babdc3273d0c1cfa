// A ready-made post for a Facebook trading group, from one of the user's offers, in the
// language of the group; one button copies it.
import { useState } from "react";
import { getRouteApi, useNavigate } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { Button, EmptyState, ErrorText, PageTitle, Spinner } from "@/components/ui";
import { LabeledSelect } from "@/components/ui/select-field";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import { FB_POST_LANGUAGES, type FbPostLanguage, fbPostQueryOptions } from "./api";

const route = getRouteApi("/_authed/facebook-post");

const LANGUAGE_NAMES: Record<FbPostLanguage, () => string> = {
  en: m.board_fb_lang_en,
  taglish: m.board_fb_lang_taglish,
  fil: m.board_fb_lang_fil,
};

export function FacebookPostPage() {
  const { offerId, language = "en" } = route.useSearch();
  const navigate = useNavigate();
  return (
    <div className="flex max-w-2xl flex-col gap-4">
      <PageTitle>{m.title_facebook_post()}</PageTitle>
      {offerId ? (
        <>
          <LabeledSelect
            id="fb-language"
            label={m.board_fb_language()}
            value={language}
            onChange={(v) =>
              void navigate({ to: "/facebook-post", search: { offerId, language: v as FbPostLanguage } })
            }
            className="flex max-w-56 flex-col gap-1"
            selectClassName="rounded-lg border border-zinc-300 bg-white px-3 py-2 text-sm dark:border-zinc-700 dark:bg-zinc-900"
          >
            {FB_POST_LANGUAGES.map((l) => (
              <option key={l} value={l}>
                {LANGUAGE_NAMES[l]()}
              </option>
            ))}
          </LabeledSelect>
          <PostText offerId={offerId} language={language} />
        </>
      ) : (
        <EmptyState title={m.title_facebook_post()} text={m.board_fb_pick()} />
      )}
    </div>
  );
}

function PostText({ offerId, language }: { offerId: string; language: FbPostLanguage }) {
  const query = useQuery(fbPostQueryOptions(offerId, language));
  const [failed, setFailed] = useState(false);
  if (query.isPending) return <Spinner label={m.loading()} />;
  if (query.isError) return <ErrorText>{m.board_fb_error()}</ErrorText>;
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(query.data);
      setFailed(false);
      toast(m.board_fb_copied());
    } catch {
      // Without clipboard access the text stays selectable in the box.
      setFailed(true);
    }
  };
  return (
    <div className="flex flex-col gap-3">
      <label htmlFor="fb-text" className="text-sm font-medium">
        {m.board_fb_text_label()}
      </label>
      <textarea
        id="fb-text"
        readOnly
        value={query.data}
        rows={Math.min(18, query.data.split("\n").length + 1)}
        onFocus={(e) => e.currentTarget.select()}
        className="w-full rounded-lg border border-zinc-300 bg-white p-3 font-mono text-sm dark:border-zinc-700 dark:bg-zinc-900"
      />
      <div>
        <Button onClick={copy}>{m.board_fb_copy()}</Button>
      </div>
      {failed ? <ErrorText>{m.board_err_generic()}</ErrorText> : null}
    </div>
  );
}
